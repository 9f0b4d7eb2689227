#include "WPAside.h"
#include "WPRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextTable>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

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
    // Of several made at once, one that fails fails the whole, once the others have ended.
    std::atomic<int> calls{0};
    EXPECT_THROW(MakeRichTextsAside(
                     [&calls](TWPRichText& made) {
                         if (calls++ == 1)
                             throw std::runtime_error("no");
                         made.LoadFromPlainText(QStringLiteral("made"));
                     },
                     3),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
    TWPRichText text;
    text.LoadFromPlainText(QStringLiteral("kept"));
    EXPECT_THROW(ReworkRichTextAside(text, [](TWPRichText&) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(text.Document().thread(), QThread::currentThread());
}

// Texts made at once are made each on a thread of its own, at the same time, and come home whole.
TEST(WPAside, SeveralTextsAreMadeAtOnceOnThreadsOfTheirOwn)
{
    constexpr int kCount = 3;
    std::mutex lock;
    std::condition_variable all;
    std::set<QThread*> threads;
    std::vector<std::unique_ptr<TWPRichText>> made = MakeRichTextsAside(
        [&](TWPRichText& text) {
            {
                // Each waits until all have begun: they run at the same time, or this never ends.
                std::unique_lock<std::mutex> held(lock);
                threads.insert(QThread::currentThread());
                all.notify_all();
                all.wait(held, [&] { return threads.size() == kCount; });
            }
            text.LoadFromPlainText(QStringLiteral("One\nTwo"));
            QTextCursor end(&text.Document());
            end.movePosition(QTextCursor::End);
            end.insertTable(1, 2);
        },
        kCount);
    ASSERT_EQ(made.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(threads.count(QThread::currentThread()), 0u);
    for (const std::unique_ptr<TWPRichText>& text : made) {
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Document().thread(), QThread::currentThread());
        for (const QObject* child : text->Document().children())
            EXPECT_EQ(child->thread(), QThread::currentThread());
        EXPECT_EQ(text->ParagraphText(1), QStringLiteral("Two"));
    }
}

// A twin never taken goes with its text, to the thread that frees it: freed there as that thread's.
TEST(WPAside, AnUntakenTwinIsFreedWithItsText)
{
    auto text = std::make_unique<TWPRichText>();
    auto twin = std::make_unique<TWPRichText>();
    QThread* freedOn = nullptr;
    QThread* belongedTo = nullptr;
    QObject::connect(&twin->Document(), &QObject::destroyed, [&](QObject* document) {
        freedOn = QThread::currentThread();
        belongedTo = document->thread();
    });
    text->SetTwin(std::move(twin));
    DisposeRichTextAside(std::move(text));
    EXPECT_NE(freedOn, nullptr);
    EXPECT_NE(freedOn, QThread::currentThread());
    EXPECT_EQ(belongedTo, freedOn);
}

// A text reworked aside is worked on another thread, with the objects it makes there, and is the
// calling thread's again afterwards.
TEST(WPAside, ATextIsReworkedOnAThreadOfItsOwnAndComesBack)
{
    TWPRichText text;
    text.LoadFromPlainText(QStringLiteral("Before"));
    QThread* workedOn = nullptr;
    ReworkRichTextAside(text, [&workedOn](TWPRichText& worked) {
        workedOn = QThread::currentThread();
        worked.SetCPPosition(worked.EndPosition());
        worked.InsertText(QStringLiteral(" and after"));
        worked.Document().documentLayout();
    });
    EXPECT_NE(workedOn, nullptr);
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_EQ(text.ParagraphText(0), QStringLiteral("Before and after"));
    EXPECT_EQ(text.Document().thread(), QThread::currentThread());
    EXPECT_EQ(text.Document().documentLayout()->thread(), QThread::currentThread());
}

} // namespace
