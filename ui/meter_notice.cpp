#include "ui/meter_notice.h"

#include "link/status_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velt {

MeterNotice::MeterNotice(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("MeterNotice"));
    setFrameShape(QFrame::StyledPanel);
    // Its text wraps to the window's width; it never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("#MeterNotice { background: #fff4d6; border: 1px solid #d9a400; }"));

    auto *title = new QLabel(kTextNotFound, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Advice = new QLabel(this);
    Advice->setWordWrap(true);
    Advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Refusal = new QLabel(this);
    Refusal->setWordWrap(true);
    Refusal->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    Refusal->hide();

    ButtonSearch = new QPushButton(QStringLiteral("Искать снова"), this);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearchAgain"));
    ButtonChoosePort = new QPushButton(QStringLiteral("Выбрать порт…"), this);
    ButtonChoosePort->setObjectName(QStringLiteral("ButtonChoosePort"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonSearch);
    buttons->addWidget(ButtonChoosePort);
    buttons->addStretch(1);
    auto *column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addWidget(Advice);
    column->addWidget(Refusal);
    column->addLayout(buttons);

    connect(ButtonSearch, &QPushButton::clicked, this, &MeterNotice::searchAgainRequested);
    connect(ButtonChoosePort, &QPushButton::clicked, this, &MeterNotice::choosePortRequested);
    hide();
}

void MeterNotice::ShowMissing(const SearchPass &pass)
{
    const QString advice = NoMeterAdvice(pass);
    if (Advice->text() != advice)
        Advice->setText(advice);
    show();
}

void MeterNotice::ShowRefused(const QString &buttonCaption)
{
    if (Advice->text().isEmpty())
        Advice->setText(NoMeterAdvice({}).section(QLatin1Char('\n'), 1));
    Refusal->setText(NoMeterRefusalText(buttonCaption));
    Refusal->show();
    show();
}

void MeterNotice::Clear()
{
    Refusal->clear();
    Refusal->hide();
    Advice->clear();
    hide();
}

QString MeterNotice::text() const
{
    return kTextNotFound + QLatin1Char('\n') + Advice->text() +
           (Refusal->isHidden() ? QString() : QLatin1Char('\n') + Refusal->text());
}

}  // namespace velt
