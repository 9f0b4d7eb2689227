/*
 * Checks the UtlMDI lookups over a QMdiArea: listing its sub-windows topmost first, finding one by
 * the object name of the form it holds, and restoring a minimised one. Each test adds named forms
 * through the fixture and activates or resizes sub-windows directly, then compares what UtlMDI
 * returns with the QMdiSubWindow pointers it kept. A null area is covered separately, with no
 * fixture, and yields empty or null results.
 */
#include "main/UtlMDI.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace
{

class UtlMDITest : public ::testing::Test
{
protected:
    QMdiArea Area;

    void SetUp() override
    {
        // The area is shown so that activating, minimising and maximising its sub-windows act on
        // visible widgets.
        Area.resize(800, 600);
        Area.show();
    }

    // A view window (a form with a component name) in its own sub-window, shown.
    QMdiSubWindow* AddChild(const QString& name)
    {
        // Only the form gets the name; the sub-window around it stays unnamed, so any lookup that
        // finds it must look inside the sub-window.
        auto* form = new QWidget;
        form->setObjectName(name);
        QMdiSubWindow* child = Area.addSubWindow(form);
        child->show();
        return child;
    }
};

// Two sub-windows share the name "cf1234", so FindChild's answer depends on stacking: it returns
// whichever was activated last, the same one Children lists first.
TEST_F(UtlMDITest, FindsByTheFormsNameExactlyAndTopmostFirst)
{
    QMdiSubWindow* first = AddChild("cf1234");
    QMdiSubWindow* second = AddChild("cf1234");
    QMdiSubWindow* other = AddChild("cf9999");

    Area.setActiveSubWindow(first);
    EXPECT_EQ(UtlMDI::Children(&Area).first(), first);
    EXPECT_EQ(UtlMDI::FindChild(&Area, "cf1234"), first);
    Area.setActiveSubWindow(second);
    EXPECT_EQ(UtlMDI::FindChild(&Area, "cf1234"), second);
    EXPECT_EQ(UtlMDI::FindChild(&Area, "cf9999"), other);

    // Letter case counts; a prefix or an unknown name finds nothing.
    for (const char* name : {"CF1234", "cf123", "cf12345", "cfNone"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UtlMDI::FindChild(&Area, name), nullptr);
    }
}

TEST_F(UtlMDITest, ChildOrderIsTopmostFirst)
{
    QMdiSubWindow* a = AddChild("cfA");
    QMdiSubWindow* b = AddChild("cfB");
    QMdiSubWindow* c = AddChild("cfC");
    // Activating b and then a puts a on top and b under it, leaving c last even though it was
    // added last, so the list comes out as a, b, c.
    Area.setActiveSubWindow(b);
    Area.setActiveSubWindow(a);
    const QList<QMdiSubWindow*> children = UtlMDI::Children(&Area);
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0], a);
    EXPECT_EQ(children[1], b);
    EXPECT_EQ(children[2], c);
}

TEST_F(UtlMDITest, ComponentNameIsTheForms)
{
    QMdiSubWindow* child = AddChild("cfForm");
    // Renaming the sub-window itself leaves the component name at the form's name, and a search
    // for the sub-window's own name then finds nothing.
    child->setObjectName("subWindow");
    EXPECT_EQ(UtlMDI::ComponentName(child), "cfForm");
    EXPECT_EQ(UtlMDI::FindChild(&Area, "subWindow"), nullptr);

    // A sub-window without a form answers to its own name.
    auto* bare = new QMdiSubWindow;
    bare->setObjectName("cfBare");
    Area.addSubWindow(bare);
    bare->show();
    EXPECT_EQ(UtlMDI::FindChild(&Area, "cfBare"), bare);
}

TEST_F(UtlMDITest, RestoreChildRestoresOnlyAMinimisedChild)
{
    // RestoreChild brings a minimised child back to the normal state, neither minimised nor
    // maximised, but leaves a maximised one maximised; both calls return the window found, and an
    // unknown name gives null.
    QMdiSubWindow* minimised = AddChild("cfMin");
    QMdiSubWindow* maximised = AddChild("cfMax");
    minimised->showMinimized();
    ASSERT_TRUE(minimised->isMinimized());
    EXPECT_EQ(UtlMDI::RestoreChild(&Area, "cfMin"), minimised);
    EXPECT_FALSE(minimised->isMinimized());
    EXPECT_FALSE(minimised->isMaximized());

    maximised->showMaximized();
    EXPECT_EQ(UtlMDI::RestoreChild(&Area, "cfMax"), maximised);
    EXPECT_TRUE(maximised->isMaximized());

    EXPECT_EQ(UtlMDI::RestoreChild(&Area, "cfNone"), nullptr);
}

TEST(UtlMDINoArea, NullAreaHasNoChildren)
{
    EXPECT_TRUE(UtlMDI::Children(nullptr).isEmpty());
    EXPECT_EQ(UtlMDI::FindChild(nullptr, "cf1"), nullptr);
    EXPECT_EQ(UtlMDI::RestoreChild(nullptr, "cf1"), nullptr);
}

} // namespace
