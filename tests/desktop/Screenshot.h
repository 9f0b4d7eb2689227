#pragma once
// A picture of a window saved for a person to look at, checked first: a picture of another size
// than the window, or of one colour (nothing drawn), fails the test instead of being saved as if
// it showed the window; so does a window with a control cut off or outside it (WindowChecks.h),
// whose picture is saved all the same for the person to see the fault.

#include "WindowChecks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <string>

inline ::testing::AssertionResult SavePicture(const QPixmap& picture, const std::string& file)
{
    const QImage image = picture.toImage();
    if (image.isNull() || image.width() < 8 || image.height() < 8)
        return ::testing::AssertionFailure()
               << file << ": the picture is " << image.width() << "x" << image.height() << " pixels";
    const QRgb corner = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (image.depth() != 32) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixel(x, y) != corner;
        } else {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = line[x] != corner;
        }
    }
    if (!drawn)
        return ::testing::AssertionFailure() << file << ": the picture is blank";
    if (!picture.save(QString::fromStdString(file)))
        return ::testing::AssertionFailure() << file << ": the picture could not be saved";
    return ::testing::AssertionSuccess();
}

// The window as it is drawn now, as large as it is.
inline ::testing::AssertionResult SavePicture(QWidget& widget, const std::string& file)
{
    const QPixmap picture = widget.grab();
    if (picture.deviceIndependentSize().toSize() != widget.size())
        return ::testing::AssertionFailure()
               << file << ": the picture is " << picture.width() << "x" << picture.height() << ", the window "
               << widget.width() << "x" << widget.height();
    const ::testing::AssertionResult saved = SavePicture(picture, file);
    if (!saved)
        return saved;
    const ::testing::AssertionResult whole = LooksWhole(widget);
    if (!whole)
        return ::testing::AssertionFailure() << file << ": " << whole.message();
    return saved;
}
