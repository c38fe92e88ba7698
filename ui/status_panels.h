#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QStatusBar;

namespace velt {

// The status bar's four panels, left to right: the port, the meter's model,
// its type code, and the messages of the exchanges.
enum class StatusPanel { Port, Model, TypeCode, Message };

// The main window's four status panels. The first three are at least as
// wide as the layout asks for and grow with their text rather than cut it.
class StatusPanels : public QObject {
    Q_OBJECT
public:
    explicit StatusPanels(QStatusBar *bar);

    void SetText(StatusPanel panel, const QString &text);
    QString Text(StatusPanel panel) const;

private:
    QLabel *label(StatusPanel panel) const { return panels_[static_cast<std::size_t>(panel)]; }

    std::array<QLabel *, 4> panels_{};
};

}  // namespace velt
