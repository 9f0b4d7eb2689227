#include "WPAside.h"

#include "BackgroundWork.h"
#include "Gateway.h"
#include "WPRichText.h"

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
