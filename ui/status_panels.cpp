/*
 * Builds the status bar's four sunken labels in StatusPanel order and keeps them in panels_, so
 * SetText and Text reach each one by its enum value.
 */
#include "ui/status_panels.h"

#include <QLabel>
#include <QStatusBar>

namespace velt {

namespace {
constexpr int kWidths[3] = {55, 70, 50};
}

StatusPanels::StatusPanels(QStatusBar *bar) : QObject(bar)
{
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        // The first three panels keep a least width from kWidths and no stretch; the last gets
        // stretch 1, so it alone takes the bar's spare width.
        if (i < 3) {
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(kWidths[i]);
            bar->addWidget(label, 0);
        } else {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            bar->addWidget(label, 1);
        }
        panels_[static_cast<std::size_t>(i)] = label;
    }
}

void StatusPanels::SetText(StatusPanel panel, const QString &text)
{
    QLabel *shown = label(panel);
    shown->setText(text);
    shown->setToolTip(text);
}

QString StatusPanels::Text(StatusPanel panel) const { return label(panel)->text(); }

}  // namespace velt
