#include "WPAside.h"

#include "BackgroundWork.h"
#include "Gateway.h"
#include "WPRichText.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

namespace
{

// Runs `body` on a thread of Qt's own, to which the text goes first, while the calling thread, which
// owns the text, waits with its event loop going. An object is handed to another thread by the
// thread that owns it, and only to a thread it can name: hence a thread of Qt's own, made here.
// False when that thread did not start: `body` did not run.
bool RunWithTextAside(TWPRichText& text, const std::function<void()>& body)
{
    bool ran = false;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        ran = true;
        body();
    }));
    text.MoveToThread(thread.get());
    TBackgroundWork work;
    work.Start([&thread] {
        thread->start();
        thread->wait();
    });
    Gateway().WaitForWork(work);
    work.Finish();
    return ran;
}

// Makes `count` texts, each on a thread of its own: the work's thread makes the first.
std::vector<std::unique_ptr<TWPRichText>> MakeTexts(const std::function<void(TWPRichText&)>& make, int count,
                                                    bool withHeaderFooter)
{
    QThread* const home = QThread::currentThread();
    std::vector<std::unique_ptr<TWPRichText>> made(static_cast<size_t>(std::max(count, 0)));
    std::vector<std::exception_ptr> errors(made.size());
    const auto makeOne = [&](size_t i) {
        try {
            // Made on its thread, so that the objects of its document (tables, lists) are children
            // of it there; it goes home whole once made.
            auto text = std::make_unique<TWPRichText>(withHeaderFooter);
            make(*text);
            text->MoveToThread(home);
            made[i] = std::move(text);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    TBackgroundWork work;
    work.Start([&] {
        std::vector<std::thread> others;
        others.reserve(made.size());
        for (size_t i = 1; i < made.size(); ++i) {
            try {
                others.emplace_back(makeOne, i);
            } catch (...) {
                makeOne(i); // no thread to be had: made here after the first
            }
        }
        if (!made.empty())
            makeOne(0);
        for (std::thread& other : others)
            other.join();
    });
    Gateway().WaitForWork(work);
    work.Finish();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    return made;
}

} // namespace

std::unique_ptr<TWPRichText> MakeRichTextAside(const std::function<void(TWPRichText&)>& make,
                                               bool withHeaderFooter)
{
    return std::move(MakeTexts(make, 1, withHeaderFooter).front());
}

std::vector<std::unique_ptr<TWPRichText>> MakeRichTextsAside(const std::function<void(TWPRichText&)>& make,
                                                             int count)
{
    return MakeTexts(make, count, true);
}

void ReworkRichTextAside(TWPRichText& text, const std::function<void(TWPRichText&)>& work)
{
    QThread* const home = QThread::currentThread();
    std::exception_ptr error;
    const bool ran = RunWithTextAside(text, [&] {
        try {
            work(text);
        } catch (...) {
            error = std::current_exception();
        }
        text.MoveToThread(home);
    });
    if (!ran)
        throw std::runtime_error("No thread could be started to work on the text");
    if (error)
        std::rethrow_exception(error);
}

void DisposeRichTextAside(std::unique_ptr<TWPRichText> text)
{
    if (!text)
        return;
    TWPRichText* const raw = text.release();
    const bool ran = RunWithTextAside(*raw, [raw] {
        // A layout's running timers come along as an event to the objects: taken first, so that
        // they are stopped where they run.
        QCoreApplication::sendPostedEvents();
        delete raw;
    });
    // Without a thread to free it on, freed here rather than kept for good.
    if (!ran)
        delete raw;
}
