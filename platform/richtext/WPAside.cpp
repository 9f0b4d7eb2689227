#include "WPAside.h"

#include "BackgroundWork.h"
#include "Gateway.h"
#include "WPRichText.h"

#include <QCoreApplication>
#include <QThread>

std::unique_ptr<TWPRichText> MakeRichTextAside(const std::function<void(TWPRichText&)>& make,
                                               bool withHeaderFooter)
{
    QThread* const home = QThread::currentThread();
    std::unique_ptr<TWPRichText> made;
    TBackgroundWork work;
    work.Start([&] {
        // Made on the work's thread, so that the objects of its document (tables, lists) are
        // children of it there; it goes home whole once made.
        auto text = std::make_unique<TWPRichText>(withHeaderFooter);
        make(*text);
        text->MoveToThread(home);
        made = std::move(text);
    });
    Gateway().WaitForWork(work);
    work.Finish();
    return made;
}

void DisposeRichTextAside(std::unique_ptr<TWPRichText> text)
{
    if (!text)
        return;
    // An object is handed to another thread by the thread that owns it, and only to a thread it
    // can name: a thread of Qt's own, made here, whose whole work is freeing the text.
    TWPRichText* const raw = text.release();
    const std::unique_ptr<QThread> thread(QThread::create([raw] {
        // A layout's running timers come along as an event to the objects: taken first, so that
        // they are stopped where they run.
        QCoreApplication::sendPostedEvents();
        delete raw;
    }));
    raw->MoveToThread(thread.get());
    TBackgroundWork work;
    work.Start([&thread] {
        thread->start();
        thread->wait();
    });
    Gateway().WaitForWork(work);
    work.Finish();
}
