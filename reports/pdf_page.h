#pragma once

// The A4 page both PDF protocols are laid out on, in points (1/72 inch).

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

namespace velt::pdf_page {

constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 42.0;
constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterHeight = 24.0;

constexpr double bodyBottom() { return kPageHeight - kMargin - kFooterHeight; }

// A device whose pixels are the page's points (72 dpi): texts measured on
// it are measured in points whatever device they are painted on, so that
// the pages counted beforehand are the pages painted.
inline const QImage &PointsOfThePage()
{
    static const QImage image = [] {
        QImage one(1, 1, QImage::Format_Mono);
        one.setDotsPerMeterX(2835);
        one.setDotsPerMeterY(2835);
        return one;
    }();
    return image;
}

// A font of so many points of the A4 page. The painter draws in points
// whatever the device, but a font's point size is turned into the device's
// own pixels first: a printer's 1200 dpi would make it 16 times too large.
inline QFont fontOf(const QPaintDevice &device, double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points * 72.0 / device.logicalDpiY());
    font.setBold(bold);
    return font;
}

// Starts painting device as A4 portrait pages without margins, the painter
// drawing in points of the page whatever the device's resolution. False
// when the device cannot be painted on.
inline bool BeginA4InPoints(QPagedPaintDevice &device, QPainter &painter)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!painter.begin(&device))
        return false;
    const QRect target = painter.viewport();
    painter.setWindow(0, 0, static_cast<int>(kPageWidth), static_cast<int>(kPageHeight));
    painter.setViewport(target);
    painter.setRenderHint(QPainter::Antialiasing);
    return true;
}

}  // namespace velt::pdf_page
