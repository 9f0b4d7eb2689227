#include "WPAside.h"
#include "WPRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextTable>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// A text made aside comes to the calling thread whole, its tables' objects with it; freed aside it
// goes to a thread of its own with its layout, which is laying it out in steps meanwhile.
TEST(WPAside, ATextIsMadeAndFreedOnAThreadOfItsOwn)
{
    QThread* madeOn = nullptr;
    std::unique_ptr<TWPRichText> text = MakeRichTextAside([&madeOn](TWPRichText& made) {
        madeOn = QThread::currentThread();
        QString lines;
        for (int n = 0; n < 20000; ++n)
            lines += QStringLiteral("Line %1 of a text laid out in steps\n").arg(n);
        made.LoadFromPlainText(lines);
        QTextCursor end(&made.Document());
        end.movePosition(QTextCursor::End);
        end.insertTable(2, 2);
        made.Header()->InsertText(QStringLiteral("Header"));
    });
    ASSERT_TRUE(text);
    EXPECT_NE(madeOn, QThread::currentThread());
    QTextDocument& document = text->Document();
    EXPECT_EQ(document.thread(), QThread::currentThread());
    EXPECT_EQ(text->Header()->Document().thread(), QThread::currentThread());
    int tables = 0;
    for (const QObject* child : document.children()) {
        EXPECT_EQ(child->thread(), QThread::currentThread());
        tables += qobject_cast<const QTextTable*>(child) ? 1 : 0;
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(document.blockCount(), 20000 + 1 + 4);

    // A page size makes the layout lay the text out a step at a time, on a timer.
    document.setPageSize(QSizeF(400, 600));
    ASSERT_NE(document.documentLayout(), nullptr);
    QThread* freedOn = nullptr;
    QObject::connect(&document, &QObject::destroyed, [&freedOn] { freedOn = QThread::currentThread(); });
    DisposeRichTextAside(std::move(text));
    EXPECT_NE(freedOn, nullptr);
    EXPECT_NE(freedOn, QThread::currentThread());
}

TEST(WPAside, WhatTheMakingRaisesReachesTheCaller)
{
    EXPECT_THROW(MakeRichTextAside([](TWPRichText&) { throw std::runtime_error("no"); }), std::runtime_error);
    DisposeRichTextAside(nullptr);
}

} // namespace
