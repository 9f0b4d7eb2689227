/*
 * Captures Qt messages above debug and info into Texts while the object lives, then restores the
 * previous handler; captured messages are not passed on.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// Collects Qt's warnings (and worse) while it lives.
class TWarnings
{
public:
    TWarnings()
    {
        // The handler cannot capture this, so it reaches Texts through the static pointer.
        FSink = &Texts;
        FPrevious =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    FSink->push_back(message.toStdString());
            });
    }
    ~TWarnings()
    {
        qInstallMessageHandler(FPrevious);
        FSink = nullptr;
    }
    TWarnings(const TWarnings&) = delete;
    TWarnings& operator=(const TWarnings&) = delete;

    std::vector<std::string> Texts;

private:
    static inline std::vector<std::string>* FSink = nullptr;
    QtMessageHandler FPrevious;
};
