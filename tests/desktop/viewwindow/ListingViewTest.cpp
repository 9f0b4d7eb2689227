// The search windows' listing draws what a plain list view draws with the style's own line
// drawing and scroll bars, pixel for pixel, through every change that its kept texts, check marks
// and scroll-bar images must follow: texts, marks, selection, font, size, scrolling, the number of
// lines, and a disabled list.

#include "viewwindow/ListingView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Both pictures the same, or the first place where they differ.
::testing::AssertionResult SamePicture(const QImage& ours, const QImage& style)
{
    if (ours.size() != style.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            if (ours.pixel(x, y) != style.pixel(x, y))
                return ::testing::AssertionFailure() << "the pictures differ first at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

class ListingViewTest : public ::testing::Test
{
protected:
    QStandardItemModel FModel;
    TListingView FOurs;
    QListView FStyle;

    void SetUp() override
    {
        for (QListView* view : {static_cast<QListView*>(&FOurs), &FStyle}) {
            view->setFont(QFont("Courier New"));
            view->setModel(&FModel);
            view->resize(360, 160);
        }
        FStyle.setUniformItemSizes(true);
        FStyle.setSelectionMode(QAbstractItemView::SingleSelection);
        // The first line sets every line's width: one of the later lines is longer and is cut.
        for (int i = 0; i < 30; ++i)
            AddLine("reference " + std::to_string(i) + " https://www.example.org/page" + std::to_string(i),
                    i % 3 == 0);
        FModel.item(4)->setText(FModel.item(4)->text() + " and a good deal more than the first line holds");
    }

    void AddLine(const std::string& text, bool checked)
    {
        auto* line = new QStandardItem(QString::fromStdString(text));
        line->setCheckable(true);
        line->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        line->setEditable(false);
        FModel.appendRow(line);
    }

    void Select(int row)
    {
        for (QListView* view : {static_cast<QListView*>(&FOurs), &FStyle})
            view->selectionModel()->setCurrentIndex(FModel.index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect);
    }
    void Both(const std::function<void(QListView&)>& change)
    {
        change(FOurs);
        change(FStyle);
    }
};

TEST_F(ListingViewTest, DrawsWhatTheStyleDrawsThroughEveryChange)
{
    const struct {
        const char* Change;
        std::function<void()> Make;
    } steps[] = {
        {"as filled", [] {}},
        {"a line selected", [this] { Select(1); }},
        {"another line selected", [this] { Select(3); }},
        {"a mark set and one cleared",
         [this] {
             FModel.item(1)->setCheckState(Qt::Checked);
             FModel.item(0)->setCheckState(Qt::Unchecked);
         }},
        {"a line's text changed",
         [this] { FModel.item(2)->setText("reference 2 ftp://files.example.org/"); }},
        {"an empty line", [this] { FModel.item(5)->setText(""); }},
        {"scrolled down", [this] { Both([](QListView& view) { view.verticalScrollBar()->setValue(6); }); }},
        {"scrolled right",
         [this] { Both([](QListView& view) { view.horizontalScrollBar()->setValue(40); }); }},
        {"scrolled back",
         [this] {
             Both([](QListView& view) {
                 view.verticalScrollBar()->setValue(0);
                 view.horizontalScrollBar()->setValue(0);
             });
         }},
        {"lines removed", [this] { FModel.removeRows(10, 12); }},
        {"lines added",
         [this] {
             for (int i = 0; i < 40; ++i)
                 AddLine("added " + std::to_string(i), false);
         }},
        {"scrolled to the end",
         [this] {
             Both([](QListView& view) {
                 view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
             });
         }},
        {"a larger font", [this] { Both([](QListView& view) { view.setFont(QFont("Courier New", 14)); }); }},
        {"wider and shorter", [this] { Both([](QListView& view) { view.resize(520, 120); }); }},
        {"all lines but three removed", [this] { FModel.removeRows(3, FModel.rowCount() - 3); }},
        {"disabled", [this] { Both([](QListView& view) { view.setEnabled(false); }); }},
        {"enabled again", [this] { Both([](QListView& view) { view.setEnabled(true); }); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        step.Make();
        QApplication::processEvents();
        // Twice: the second picture comes from whatever the first one kept.
        for (int take = 0; take < 2; ++take)
            EXPECT_TRUE(SamePicture(FOurs.grab().toImage(), FStyle.grab().toImage()));
    }
}

// A lone scroll bar against a plain one, through changes of range, value, page and size, some of
// which move its slider and some of which do not.
TEST(SteadyScrollBarTest, PaintsWhatAPlainScrollBarPaintsThroughEveryChange)
{
    TSteadyScrollBar ours(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    const struct {
        const char* Change;
        int Minimum, Maximum, Value, Page, Height;
        bool Enabled;
    } steps[] = {
        {"long range", 0, 24988, 0, 12, 200, true},
        {"another long range, the slider as small", 0, 24000, 0, 12, 200, true},
        {"a short range", 0, 30, 0, 12, 200, true},
        {"in the middle", 0, 30, 15, 12, 200, true},
        {"at the end", 0, 30, 30, 12, 200, true},
        {"the end moves away", 0, 60, 30, 12, 200, true},
        {"a larger page", 0, 60, 30, 40, 200, true},
        {"nothing to scroll", 0, 0, 0, 12, 200, true},
        {"taller", 0, 60, 0, 12, 260, true},
        {"disabled", 0, 60, 0, 12, 260, false},
        {"enabled", 0, 60, 0, 12, 260, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Change);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&ours), &plain}) {
            bar->setRange(step.Minimum, step.Maximum);
            bar->setPageStep(step.Page);
            bar->setValue(step.Value);
            bar->resize(16, step.Height);
            bar->setEnabled(step.Enabled);
        }
        for (int take = 0; take < 2; ++take)
            EXPECT_TRUE(SamePicture(ours.grab().toImage(), plain.grab().toImage()));
    }
}

} // namespace
