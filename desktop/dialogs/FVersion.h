#pragma once
// The about box: TfmVerInfo shows the product's name, its version, the program file's date, the
// copyright text and a label for each build switch of the version information that is set;
// TVersionData::ShowAbout runs it. User-interface thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class TVersionInformation;

namespace FVersion
{
inline constexpr const char* kDialogName = "fmVerInfo";
inline constexpr const char* kCaptionLead = "About ";
// Two-digit day, the English abbreviated month name and a two-digit year, whatever the
// program-wide month names are.
inline constexpr const char* kFileDateFormat = "DD MMM YY";
inline constexpr const char* kDebugBuild = "DEBUG BUILD";
inline constexpr const char* kSpecialBuild = "SPECIAL BUILD";
inline constexpr const char* kPrivateBuild = "PRIVATE BUILD";
inline constexpr const char* kPreReleaseBuild = "PRE-RELEASE BUILD";
} // namespace FVersion

class TfmVerInfo : public QDialog
{
    Q_OBJECT
public:
    // Filled from the version information, which is read here only.
    explicit TfmVerInfo(const TVersionInformation& version, QWidget* parent = nullptr);

    QLabel* Image1() const { return FImage; }
    QLabel* lbProduct() const { return FProduct; }
    QLabel* lbVersion() const { return FVersion; }
    QLabel* lbFileDate() const { return FFileDate; }
    QLabel* lbCopyright() const { return FCopyright; }
    QLabel* lbDebug() const { return FDebug; }
    QLabel* lbSpecial() const { return FSpecial; }
    QLabel* lbPRIVATE() const { return FPrivate; }
    QLabel* lbPrerelease() const { return FPrerelease; }
    QPushButton* OKButton() const { return FOk; }

    // A right-button press on the picture with Ctrl held sounds the system beep; true when it did.
    static bool Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FImage;
    QLabel* FProduct;
    QLabel* FVersion;
    QLabel* FFileDate;
    QLabel* FCopyright;
    QLabel* FDebug;
    QLabel* FSpecial;
    QLabel* FPrivate;
    QLabel* FPrerelease;
    QPushButton* FOk;
};

class TVersionData
{
public:
    TVersionData() = delete;
    // Shows the about box of the version information modally.
    static void ShowAbout(const TVersionInformation& version, QWidget* parent = nullptr);
};
