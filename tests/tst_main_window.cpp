// The main window at start-up, its menu toggles, timers and identification.

#include "link/status_texts.h"
#include "measure/measurement_record.h"
#include "tools/sim/meter_simulator.h"
#include "ui/form_help.h"
#include "ui/window_toggle.h"
#include "ui/form_archive.h"
#include "ui/help_text.h"
#include "ui/form_logo.h"
#include "ui/form_main.h"
#include "ui/live_page.h"
#include "ui/meter_notice.h"
#include "ui/form_options.h"
#include "ui/form_stat.h"
#include "ui/status_panels.h"
#include "ui/string_grid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QMenuBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>

#include <QTimer>

#include <memory>

using velt::TFMain;

namespace {

// The five windows as the program creates them, with no serial port to
// search unless one is given, on a machine without the two display faces,
// whose font folder is a scratch folder.
struct Windows {
    // Members are built in declaration order and destroyed in reverse. So errors exists before
    // FMain's reportError can write to it, the four attached windows are destroyed before FMain,
    // and fontDir is removed last.
    QTemporaryDir fontDir;
    // Gets each text the main window passes to reportError, in order; a test that expects one
    // failure checks that exactly one entry arrived.
    QStringList errors;
    std::unique_ptr<TFMain> FMain;
    std::unique_ptr<velt::TFStat> FStat;
    std::unique_ptr<velt::TFOptions> FOptions;
    std::unique_ptr<velt::TFLogo> FLogo;
    std::unique_ptr<velt::TFHelp> FHelp;

    // An empty ports list gives the main window no serial port to search. An empty fontFolder
    // falls back to the scratch fontDir.
    explicit Windows(const QStringList &ports = {}, const QString &fontFolder = {})
    {
        velt::MainOptions options;
        options.candidates = velt::FixedCandidates(ports);
        options.fontDir = fontFolder.isEmpty() ? fontDir.path() : fontFolder;
        options.reportError = [this](const QString &text) { errors << text; };
        // The installed families are one name per line and do not include the two display faces;
        // startUpState then finds both font files written into the font folder.
        options.installedFamilies = [] { return QStringLiteral("DejaVu Sans\nDejaVu Serif"); };
        // FMain is built before the other four windows, and AttachWindows below needs all four, so
        // the order of these lines matters.
        FMain = std::make_unique<TFMain>(options);
        FStat = std::make_unique<velt::TFStat>();
        FOptions = std::make_unique<velt::TFOptions>();
        FLogo = std::make_unique<velt::TFLogo>();
        FHelp = std::make_unique<velt::TFHelp>();
        // Only raw pointers are handed over; the unique_ptr members keep ownership of the four
        // windows.
        FMain->AttachWindows(FStat.get(), FOptions.get(), FLogo.get(), FHelp.get());
    }
    // The int is cast straight to StatusPanel; the tests use 0 to 3 and read panel 3 for the
    // link's state and panel 0 for the port.
    QString panel(int i) const { return FMain->StatusBar->Text(static_cast<velt::StatusPanel>(i)); }
};

// What a window shows cut or out of its bounds: a caption, a button, a
// field or a menu item with less room than its text needs. Labels that
// give up room on purpose (their whole text in the tooltip) are left out.
QStringList cutWidgets(QWidget *window)
{
    QStringList cut;
    const auto describe = [](QWidget *widget, const QString &what) {
        const QString text = widget->property("text").toString();
        return QStringLiteral("%1 «%2»: %3").arg(widget->objectName(), text, what);
    };
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren walks the whole tree, so nested widgets are checked too, not only direct
    // children.
    for (QWidget *widget : widgets) {
        // Hidden widgets, and widgets that belong to another top-level window such as a child
        // dialog, cannot be cut in this window and are skipped.
        if (!widget->isVisibleTo(window) || widget->window() != window)
            continue;
        // Only widgets that show text can be cut in a way a user would notice; frames, scroll bars
        // and plain containers pass.
        const bool text = qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget) ||
                          qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget);
        if (!text)
            continue;
        // Word-wrapped labels reflow and empty ones need no room. Labels with an Ignored
        // horizontal policy shrink on purpose, so their minimumSizeHint would report them falsely.
        if (auto *label = qobject_cast<QLabel *>(widget);
            label && (label->wordWrap() || label->text().isEmpty() ||
                      label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored))
            continue;
        // A widget smaller than its minimumSizeHint on either axis is reported. For example, a
        // button 80 x 24 whose hint is 96 x 24 is listed as "80 x 24 of 96 x 24".
        const QSize need = widget->minimumSizeHint(), has = widget->size();
        if (has.width() < need.width() || has.height() < need.height())
            cut << describe(widget, QStringLiteral("%1 x %2 of %3 x %4")
                                        .arg(has.width()).arg(has.height()).arg(need.width()).arg(need.height()));
        // The widget's rectangle is mapped into window coordinates, so a widget pushed past the
        // right or bottom edge is caught even when its own size is large enough.
        const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().contains(placed))
            cut << describe(widget, QStringLiteral("out of the window at %1,%2").arg(placed.x()).arg(placed.y()));
    }
    // A table's columns: each as wide as its header and shown cells ask.
    for (auto *grid : window->findChildren<velt::StringGrid *>()) {
        // Grids are checked separately, because a column can be too narrow even when the grid
        // widget itself fits.
        if (!grid->isVisibleTo(window))
            continue;
        const QHeaderView *header = grid->horizontalHeader();
        // A header longer than the viewport means that the columns together overflow the visible
        // area.
        if (header->length() > grid->viewport()->width())
            cut << QStringLiteral("%1: columns %2 wide in %3").arg(grid->objectName()).arg(header->length()).arg(grid->viewport()->width());
        for (int col = 0; col < grid->ColCount(); ++col) {
            const int has = header->sectionSize(col);
            // The call is made through the QAbstractItemView base, where sizeHintForColumn is
            // public, and the virtual call still reaches the view's own override. It gives the
            // width that the shown cells of the column ask for.
            const int cells = static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(col);
            // With the header hidden, the headings ask for no width, so only the cells count. For
            // example, cells needing 60 and a heading needing 72 require a column at least 72
            // wide.
            const int heading = header->isHidden() ? 0 : header->sectionSizeHint(col);
            if (has < std::max(cells, heading))
                cut << QStringLiteral("%1 column %2: %3 of %4").arg(grid->objectName()).arg(col).arg(has).arg(std::max(cells, heading));
        }
    }
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QMenuBar *menu = main->menuBar();
        // A menu item whose geometry lies outside the bar, or is empty because it was not laid
        // out, did not fit on the menu bar.
        for (QAction *action : menu->actions())
            if (!menu->rect().contains(menu->actionGeometry(action)) || menu->actionGeometry(action).isEmpty())
                cut << QStringLiteral("menu «%1» off the bar").arg(action->text());
    }
    return cut;
}

// Cells takes the column first and the row second, so this walks the columns of one row and gives
// the cells from left to right.
QStringList rowOf(const velt::StringGrid *grid, int row)
{
    QStringList cells;
    for (int col = 0; col < grid->ColCount(); ++col)
        cells << grid->Cells(col, row);
    return cells;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startUpState();
    void clockFieldsFollowTheWorkstationClock();
    void menuItemsInOrder();
    void menuTogglesShowAndHideTheirWindows_data();
    void menuTogglesShowAndHideTheirWindows();
    void exitEndsTheProgramWithOtherWindowsOpen();
    void detectionTickBeforeTheMeterIsFound();
    void identificationFillsTheStatusPanels_data();
    void identificationFillsTheStatusPanels();
    void splashShowsAtTheFirstTickAndHidesAtTheSecond();
    void unwritableFontFolderReportsOnceAndTheWindowStillOpens();
    void splashHidesOnAClickAnywhere_data();
    void splashHidesOnAClickAnywhere();
    void helpCarriesTheInstructions();
    void keyboardReachesHelpExitAndTheMenu();
    void helpCoversWhatWasAdded_data();
    void helpCoversWhatWasAdded();
    void fitsASmallScreenAndGivesRoomToTablesAndCharts();
    void windowsArePlacedWithinTheScreen();
    void fitsTheScreenWithNothingCut_data();
    void fitsTheScreenWithNothingCut();
};

void TestMainWindow::keyboardReachesHelpExitAndTheMenu()
{
    Windows w;
    w.FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.FMain.get()));
    QVERIFY(!w.FHelp->isVisible());
    // F1 on the main window must open the help window, which the line before found hidden.
    QTest::keyClick(w.FMain.get(), Qt::Key_F1);
    QVERIFY(w.FHelp->isVisible());
    // Every top-level menu caption must carry an '&' mnemonic, so each item can be reached with
    // Alt and a letter.
    for (QAction *action : w.FMain->menuBar()->actions())
        QVERIFY2(action->text().contains(QLatin1Char('&')), qPrintable(action->text()));

    // A zero-delay shot runs only once exec below has started the event loop, so Ctrl+Q arrives
    // while the program is running as it normally would.
    QTimer::singleShot(0, w.FMain.get(), [&w] { QTest::keyClick(w.FMain.get(), Qt::Key_Q, Qt::ControlModifier); });
    // Only if Ctrl+Q did nothing; a busy machine may take seconds to close
    // the windows and stop the link's thread.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    // exec returns 0 when the program quits on its own, or 1 from the 20 s fallback shot, which is
    // how the check below tells the two apart.
    const int status = QCoreApplication::exec();
    QVERIFY2(status == 0, "Ctrl+Q did not end the program within 20 s");
}

void TestMainWindow::helpCoversWhatWasAdded_data()
{
    // Rows with an empty menuItem check only the help text, for features that have no menu entry
    // of their own.
    QTest::addColumn<QString>("menuItem");  // its name in the menu, or a setting's
    QTest::addColumn<QString>("said");      // what the help must say of it
    QTest::newRow("archive") << "Архив" << "«Архив»";
    QTest::newRow("server archive") << "" << "«Сервер архива…»";
    QTest::newRow("PDF") << "Протокол в PDF…" << "«Протокол в PDF…»";
    QTest::newRow("printing") << "Печать…" << "«Печать…»";
    QTest::newRow("statistics") << "Статистика" << "«Статистика»";
    QTest::newRow("category and verdict") << "" << "категория работ";
    QTest::newRow("why a download ended") << "" << "почему загрузка закончилась";
    QTest::newRow("survey place") << "Место измерения…" << "«Место измерения…»";
    QTest::newRow("survey protocol") << "" << "«Протокол обследования…»";
    QTest::newRow("uncertainty") << "" << "неопределённость не задана";
    QTest::newRow("decision rule") << "" << "правило принятия решения";
    QTest::newRow("instrument record") << "" << "свидетельство о поверке";
    QTest::newRow("lab details") << "" << "группе «Лаборатория»";
    QTest::newRow("time of stay") << "" << "допустимое время пребывания";
}

void TestMainWindow::helpCoversWhatWasAdded()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, said);
    Windows w;
    if (!menuItem.isEmpty()) {
        QStringList items;
        for (QAction *action : w.FMain->menuBar()->actions())
            items << action->text().remove(QLatin1Char('&'));
        QVERIFY2(items.contains(menuItem), qPrintable(items.join(" | ")));
    }
    // The match ignores case, so the help may begin a sentence with any of these phrases.
    QVERIFY2(velt::HelpText().contains(said, Qt::CaseInsensitive), qPrintable(said));
}

void TestMainWindow::windowsArePlacedWithinTheScreen()
{
    // The archive window asks for more than the offscreen platform's screen
    // holds (800 x 800): it is made to fit.
    Windows w;
    w.FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.FMain.get()));
    // availableGeometry leaves out taskbars and docks, so the room is what a window may really
    // use.
    const QRect room = w.FMain->screen()->availableGeometry();
    QTemporaryDir dir;
    // The archive is declared after dir, so it is destroyed first and its database file's folder
    // outlives it. The window flag makes it top-level while FMain remains its parent.
    velt::TFArchive archive(dir.filePath("archive.sqlite"), w.FMain.get());
    archive.setWindowFlag(Qt::Window);
    // Setting the size 200 x 400 larger than the room forces ShowInFront to shrink the window, not
    // only to move it.
    archive.resize(room.width() + 200, room.height() + 400);
    for (QWidget *window : {static_cast<QWidget *>(w.FOptions.get()), static_cast<QWidget *>(&archive)}) {
        velt::ShowInFront(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1: %2,%3 %4 x %5 on %6 x %7")
                                                      .arg(window->objectName())
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(room.width())
                                                      .arg(room.height())));
        // The window must be centred, allowing 4 px in x and y together for halving odd sizes and
        // for the frame.
        QVERIFY2((frame.center() - room.center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1: centre %2,%3").arg(window->objectName()).arg(frame.center().x()).arg(frame.center().y())));
        // Each window is closed before the next one is shown, so the two placements do not affect
        // each other.
        window->close();
    }
    // "Закрыть" is in sight, and the settings scroll instead.
    const QRect close(w.FOptions->ButtonClose->mapToGlobal(QPoint(0, 0)), w.FOptions->ButtonClose->size());
    // The close button's global rectangle lies within the room, so the button can be clicked even
    // though the window was fitted to the screen.
    QVERIFY(room.contains(close));
}

void TestMainWindow::fitsASmallScreenAndGivesRoomToTablesAndCharts()
{
    // A 1280 x 720 screen with a taskbar, and no meter: the notice that
    // says so is over the window too.
    Windows w;
    // The no-meter notice appears only after detection has run, and the minimum size must hold
    // with it shown, so the test waits for it.
    QVERIFY2(QTest::qWaitFor([&] { return !w.FMain->NoMeter->isHidden(); }, 5000),
             "waiting for the no-meter notice");
    const QSize least = w.FMain->minimumSizeHint();
    QVERIFY2(least.width() <= 1200 && least.height() <= 600,
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));

    // 1200 x 600 is the smallest size checked above; the sizes taken here are the baseline for the
    // growth checks.
    w.FMain->resize(1200, 600);
    w.FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.FMain.get()));
    const QSize pages = w.FMain->PageControl->size();
    const QSize memory = w.FMain->StringGridM->size();
    w.FMain->resize(1600, 1000);
    // A resize is laid out through the event loop, so the test waits until the pages actually grow
    // before measuring.
    QVERIFY2(QTest::qWaitFor([&] { return w.FMain->PageControl->height() > pages.height(); }, 5000),
             "waiting for the pages to take the new room");
    // The room goes to the pages and to the memory table, none to grey space.
    const int extraHeight = 400;
    // The width also grows by 400; the pages must take at least 300 of it.
    QVERIFY(w.FMain->PageControl->width() >= pages.width() + 300);
    QVERIFY(w.FMain->PageControl->height() >= pages.height() + extraHeight - 10);
    QVERIFY(w.FMain->StringGridM->height() >= memory.height() + extraHeight - 50);
}

void TestMainWindow::fitsTheScreenWithNothingCut_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1024 x 768") << QSize(1024, 768);
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
}

void TestMainWindow::fitsTheScreenWithNothingCut()
{
    // The screen less a 40 px taskbar and the window's frame; the window as
    // it first opens, with the notice that no meter was found over it.
    QFETCH(QSize, screen);
    // 8 px are taken for the side frames and 34 for the title bar and bottom frame, beside the
    // taskbar. For example, 1024 x 768 leaves 1016 x 694, and 1280 x 720 leaves 1272 x 646.
    const QSize room(screen.width() - 8, screen.height() - 40 - 34);
    Windows w;
    QVERIFY2(QTest::qWaitFor([&] { return !w.FMain->NoMeter->isHidden(); }, 5000),
             "waiting for the no-meter notice");
    const QSize least = w.FMain->minimumSizeHint();
    QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
             qPrintable(QStringLiteral("needs %1 x %2 of %3 x %4")
                            .arg(least.width()).arg(least.height()).arg(room.width()).arg(room.height())));
    // Opened by the desktop at its own size where that fits, or at the
    // room's, as a window manager makes it.
    w.FMain->resize(w.FMain->sizeHint().boundedTo(room).expandedTo(least));
    w.FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.FMain.get()));
    // When this variable names a folder, a PNG of each size, page and view is saved there to look
    // at; when it is empty, nothing is written.
    const QString shots = qEnvironmentVariable("VELT_WINDOW_SCREENSHOTS");
    // The size the window opens at and the full room are each checked, because a layout can cut
    // widgets at one size and not at the other.
    for (const QSize &size : {w.FMain->size(), room}) {
        w.FMain->resize(size);
        // All four combinations of page and chart-or-data view are checked, since each shows
        // different widgets.
        for (int page : {0, 1})
            for (int view : {0, 1}) {
                w.FMain->PageControl->setCurrentIndex(page);
                w.FMain->TabSet->setCurrentIndex(view);
                // A resize on the first pass may still be pending; processEvents then lets the
                // layout settle before widgets are measured.
                QVERIFY2(QTest::qWaitFor([&] { return w.FMain->size() == size; }, 5000), "waiting for the window's size");
                QCoreApplication::processEvents();
                const QStringList cut = cutWidgets(w.FMain.get());
                QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 x %2, page %3, view %4: %5")
                                                       .arg(size.width()).arg(size.height()).arg(page).arg(view)
                                                       .arg(cut.join(QStringLiteral("; ")))));
                if (!shots.isEmpty())
                    w.FMain->grab().save(QStringLiteral("%1/main-%2x%3-page%4-view%5.png")
                                             .arg(shots).arg(size.width()).arg(size.height()).arg(page).arg(view));
            }
    }
}

void TestMainWindow::startUpState()
{
    Windows w;
    TFMain &m = *w.FMain;
    QCOMPARE(m.windowTitle(), QStringLiteral("ВЕЛТ"));
    QCOMPARE(m.ChartWindow, 100);

    // The live and download tables share one header row, so a change to kRecordHeaders changes
    // both.
    QCOMPARE(rowOf(m.StringGridD, 0), velt::kRecordHeaders);
    QCOMPARE(rowOf(m.StringGridL, 0), velt::kRecordHeaders);
    // The globe temperature has one name on the indicator and in the tables.
    QCOMPARE(m.TabSheet1->Label16->text().section(QLatin1Char(','), 0, 0),
             m.StringGridD->Cells(5, 0).section(QLatin1Char(','), 0, 0));
    // Each table has its header plus one empty row and starts hidden.
    QCOMPARE(m.StringGridD->RowCount(), 2);
    QCOMPARE(m.StringGridL->RowCount(), 2);
    QVERIFY(m.StringGridD->isHidden());
    QVERIFY(m.StringGridL->isHidden());

    // There are 6 columns, and 10 rows: the header plus cells 1 to 9. The first column is already
    // numbered and all the other cells start empty.
    QCOMPARE(m.StringGridM->ColCount(), 6);
    QCOMPARE(m.StringGridM->RowCount(), 10);
    QCOMPARE(rowOf(m.StringGridM, 0), (QStringList{"№", "Дата", "Время", "V,м/c", "RH,%", "t.,*C"}));
    for (int row = 1; row <= 9; ++row) {
        QCOMPARE(m.StringGridM->Cells(0, row), QString::number(row));
        for (int col = 1; col < 6; ++col)
            QVERIFY(m.StringGridM->Cells(col, row).isEmpty());
    }
    QCOMPARE(m.ButtonReadMemo->text(), QStringLiteral("Прочитать память"));
    QCOMPARE(m.ButtonSave->text(), QStringLiteral("Установить дату и время"));
    QCOMPARE(m.Button1->text(), QStringLiteral("В буфер"));

    QCOMPARE(m.PageControl->count(), 2);
    QCOMPARE(m.PageControl->tabText(0), QStringLiteral("Текущие показания"));
    QCOMPARE(m.PageControl->tabText(1), QStringLiteral("Дата логгер"));
    QCOMPARE(m.PageControl->currentIndex(), 1);
    QCOMPARE(m.TabSet->tabText(0), QStringLiteral("Графики"));
    QCOMPARE(m.TabSet->tabText(1), QStringLiteral("Данные"));
    QCOMPARE(m.TabSet->currentIndex(), 0);
    QCOMPARE(m.Button2->text(), QStringLiteral("Очистить"));
    QCOMPARE(m.ButtonStartStop->text(), QStringLiteral("Старт"));
    QVERIFY(!m.ButtonStartStop->isEnabled());

    struct TimerState {
        QTimer *timer;
        int interval;
        bool active;
    };
    // Detection, the splash and the clock run from start-up; the two measurement timers wait for
    // Start.
    for (const TimerState &t : {TimerState{&m.TimerDetekt, 3000, true}, TimerState{&m.TimerInterval, 3000, false},
                                TimerState{&m.TimerPeriod, 20000, false}, TimerState{&m.TimerLogo, 1000, true},
                                TimerState{&m.TimerDataVremy, 60000, true}}) {
        QCOMPARE(t.timer->interval(), t.interval);
        QCOMPARE(t.timer->isActive(), t.active);
    }
    // Panel 3 is left out, because detection may already have written its state there.
    for (int i = 0; i < 3; ++i)
        QVERIFY(w.panel(i).isEmpty());

    for (QWidget *other : {static_cast<QWidget *>(w.FStat.get()), static_cast<QWidget *>(w.FOptions.get()),
                           static_cast<QWidget *>(w.FLogo.get()), static_cast<QWidget *>(w.FHelp.get())})
        QVERIFY(!other->isVisible());
    QCOMPARE(w.FStat->windowTitle(), QStringLiteral("Статистика"));
    QCOMPARE(w.FOptions->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(w.FHelp->windowTitle(), QStringLiteral("Помощь"));
    QVERIFY(w.errors.isEmpty());
    // The two font files exist in the scratch folder, although the installed families lacked both
    // faces.
    QVERIFY(QFile::exists(w.fontDir.filePath("GOST_type_A.TTF")));
    QVERIFY(QFile::exists(w.fontDir.filePath("Digirtu_.ttf")));
}

void TestMainWindow::clockFieldsFollowTheWorkstationClock()
{
    Windows w;
    TFMain &m = *w.FMain;
    QCOMPARE(m.CSpinEditChas->minimum(), 0);
    QCOMPARE(m.CSpinEditChas->maximum(), 23);
    QCOMPARE(m.CSpinEditMin->maximum(), 59);
    QCOMPARE(m.CSpinEditDen->minimum(), 1);
    QCOMPARE(m.CSpinEditDen->maximum(), 31);
    QCOMPARE(m.CSpinEditMes->maximum(), 12);
    QCOMPARE(m.CSpinEditGod->minimum(), 2009);
    QCOMPARE(m.CSpinEditGod->maximum(), 2100);

    // A hand-made change lasts only until the next minute tick.
    m.CSpinEditChas->setValue((QTime::currentTime().hour() + 5) % 24);
    const QDateTime before = QDateTime::currentDateTime();
    // The slot is called directly, so the test does not wait a whole minute for the timer.
    m.TimerDataVremyTimer();
    const QDateTime after = QDateTime::currentDateTime();
    // The spin boxes hold no seconds, so the value shown has only minute precision.
    const QDateTime shown(QDate(m.CSpinEditGod->value(), m.CSpinEditMes->value(), m.CSpinEditDen->value()),
                          QTime(m.CSpinEditChas->value(), m.CSpinEditMin->value()));
    // The lower bound is cut down to whole minutes for the same reason. For example, a tick at
    // 14:07:59.9 shows 14:07, which must still pass.
    QVERIFY(shown >= QDateTime(before.date(), QTime(before.time().hour(), before.time().minute())));
    QVERIFY(shown <= after);
}

void TestMainWindow::menuItemsInOrder()
{
    Windows w;
    QStringList captions;
    for (QAction *action : w.FMain->menuBar()->actions())
        captions << QString(action->text()).remove(QLatin1Char('&'));
    QCOMPARE(captions, (QStringList{"Передать данные в  Excel", "Статистика", "Настройки", "НТП \"ВЕЛТ\"", "?",
                                    "Протокол в PDF…", "Печать…", "Место измерения…", "Архив", "Выход"}));
}

void TestMainWindow::menuTogglesShowAndHideTheirWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::newRow("Статистика") << "N5" << "FStat";
    QTest::newRow("Настройки") << "N6" << "FOptions";
    QTest::newRow("?") << "N7" << "FHelp";
    QTest::newRow("splash") << "N8" << "FLogo";
}

void TestMainWindow::menuTogglesShowAndHideTheirWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    Windows w;
    // The splash timer is stopped; otherwise its tick could show FLogo while the toggle is being
    // checked and change its visibility.
    w.FMain->TimerLogo.stop();
    QAction *action = w.FMain->findChild<QAction *>(item);
    QVERIFY(action);
    QWidget *target = nullptr;
    // The window is found by objectName among the top-level widgets, so every window must carry
    // the name given in the data row.
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (candidate->objectName() == window)
            target = candidate;
    QVERIFY(target);

    // The text is set in every row, so each toggle is also checked for leaving the help window's
    // contents alone.
    w.FHelp->Memo->setPlainText("kept");
    // The three triggers go show, hide, show, so a toggle that only ever shows a window fails at
    // the second step.
    action->trigger();
    QVERIFY(target->isVisible());
    action->trigger();
    QVERIFY(!target->isVisible());
    action->trigger();
    QVERIFY(target->isVisible());
    // A hidden window is never destroyed: its contents stay.
    QCOMPARE(w.FHelp->Memo->toPlainText(), QStringLiteral("kept"));
    // The window is closed, so it does not stay open after the row.
    target->close();
}

void TestMainWindow::exitEndsTheProgramWithOtherWindowsOpen()
{
    Windows w;
    w.FMain->show();
    w.FHelp->show();
    w.FStat->show();
    // The trigger is queued to run inside the event loop, with the help and statistics windows
    // still open.
    QTimer::singleShot(0, w.FMain->N9, &QAction::trigger);
    // Only if "Выход" did nothing; a busy machine may take seconds.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    const int status = QCoreApplication::exec();
    QVERIFY2(status == 0, "\"Выход\" did not end the program within 20 s");
    // After the loop ends, the main window must be hidden too.
    QVERIFY(!w.FMain->isVisible());
}

void TestMainWindow::detectionTickBeforeTheMeterIsFound()
{
    // The only port listed does not exist, so detection can never succeed.
    Windows w({"/dev/velt-missing"});
    // QTRY waits for the first search to write its text into panel 3.
    QTRY_COMPARE(w.panel(3), velt::kTextSearching);
    // One more tick with no meter must report not found, keep the detection timer running, and
    // leave the port panel empty.
    w.FMain->TimerDetektTimer();
    QCOMPARE(w.panel(3), velt::kTextNotFound);
    QVERIFY(w.FMain->TimerDetekt.isActive());
    QVERIFY(w.panel(0).isEmpty());
}

void TestMainWindow::identificationFillsTheStatusPanels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subType");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<bool>("startEnabled");
    QTest::newRow("ВИКС/24") << 24 << 0 << "ВИКС/24" << "24" << true;
    // The text in panel 2 is derived from the type together with the sub-type, so the model panel
    // stays empty for this meter.
    QTest::newRow("type 65, sub-type 1") << 65 << 1 << "" << "гол.2" << false;
    // 130 does not fit a signed byte and reads as 130 - 256 = -126, which is also the expected
    // DeviceType below.
    QTest::newRow("type 130") << 130 << 0 << "" << "-126" << false;
}

void TestMainWindow::identificationFillsTheStatusPanels()
{
    QFETCH(int, type);
    QFETCH(int, subType);
    QFETCH(QString, model);
    QFETCH(QString, typeText);
    QFETCH(bool, startEnabled);

    velt::sim::MeterModel meterModel;
    meterModel.typeCode = static_cast<std::uint8_t>(type);
    meterModel.subType = static_cast<std::uint8_t>(subType);
    velt::sim::MeterSimulator meter(meterModel);
    // start must succeed before devicePath has a path to give to the window.
    QVERIFY(meter.start());
    const QString path = QString::fromStdString(meter.devicePath());
    // The missing port comes first, so the search has to pass over a failing port before it
    // reaches the simulator.
    Windows w({"/dev/velt-missing", path});

    QTRY_VERIFY_WITH_TIMEOUT(w.FMain->link().DeviceFound(), 5000);
    QTRY_COMPARE(w.panel(3), velt::kTextConnected);
    // Once the meter has been found, the next tick stops detection.
    w.FMain->TimerDetektTimer();
    QVERIFY(!w.FMain->TimerDetekt.isActive());
    // Panel 0 is the cleaned-up path with its first five characters dropped. For example,
    // /dev/pts/3 shows as pts/3.
    QCOMPARE(w.panel(0), QDir(path).path().mid(5));
    // The type comes with the first answer, the model with the sub-type's:
    // on a busy machine the second may still be on its way.
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(2), typeText, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(1), model, 5000);
    // Start is enabled or left off only after the identification exchange ends, so the test waits
    // until the link is no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(!w.FMain->link().busy(), 5000);
    QCOMPARE(w.FMain->ButtonStartStop->isEnabled(), startEnabled);
    // DeviceType is compared as a signed 8-bit value, so type 130 is expected as -126.
    QCOMPARE(int(w.FMain->DeviceType), static_cast<std::int8_t>(type));
    // The three measurement choices in the options window are enabled for each of these meters.
    for (QCheckBox *box : {w.FOptions->CheckBoxT, w.FOptions->CheckBoxRH, w.FOptions->CheckBoxV})
        QVERIFY(box->isEnabled());
    // The simulator records no breaches of the protocol in anything the window sent.
    QVERIFY(meter.violations().empty());
}

void TestMainWindow::splashShowsAtTheFirstTickAndHidesAtTheSecond()
{
    Windows w;
    TFMain &m = *w.FMain;
    // The first tick shows the splash and lengthens the interval to 10 s, keeping the timer
    // running.
    m.TimerLogoTimer();
    QVERIFY(w.FLogo->isVisible());
    QCOMPARE(m.TimerLogo.interval(), 10000);
    QVERIFY(m.TimerLogo.isActive());
    // A click hides the splash before the second tick arrives.
    QTest::mouseClick(w.FLogo.get(), Qt::LeftButton);
    QVERIFY(!w.FLogo->isVisible());
    // The second tick stops the timer and leaves the already hidden splash hidden.
    m.TimerLogoTimer();
    QVERIFY(!w.FLogo->isVisible());
    QVERIFY(!m.TimerLogo.isActive());
}

void TestMainWindow::unwritableFontFolderReportsOnceAndTheWindowStillOpens()
{
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so "file/fonts" cannot be created beneath it.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Windows w({}, dir.filePath("file/fonts"));
    // Exactly one error is reported, and it names the first font file.
    QCOMPARE(w.errors.size(), 1);
    QVERIFY(w.errors.first().startsWith("Cannot create file "));
    QVERIFY(w.errors.first().endsWith("GOST_type_A.TTF"));
    // The remaining creation steps were done before the fonts.
    QCOMPARE(w.FMain->StringGridM->Cells(1, 0), QStringLiteral("Дата"));
    QCOMPARE(w.FMain->StringGridL->Cells(9, 0), QStringLiteral("W,Вт/м2"));
    QCOMPARE(w.FMain->CSpinEditGod->value(), QDate::currentDate().year());
    // The digit face was not tried after the first one failed.
    QVERIFY(!QFile::exists(dir.filePath("file/fonts/Digirtu_.ttf")));
}

void TestMainWindow::splashHidesOnAClickAnywhere_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("picture") << "ImageVELT";
    QTest::newRow("name") << "Memo1";
    QTest::newRow("licence") << "Memo4";
    QTest::newRow("blue panel") << "PanelAtributi";
}

void TestMainWindow::splashHidesOnAClickAnywhere()
{
    QFETCH(QString, part);
    Windows w;
    w.FMain->N8->trigger();
    QVERIFY(w.FLogo->isVisible());
    QWidget *target = w.FLogo->findChild<QWidget *>(part);
    QVERIFY(target);
    // Where the part lies, the click reaches the window.
    const QPoint centre = target->mapTo(w.FLogo.get(), target->rect().center());
    // The click goes to whatever widget actually lies at that point, which may be a child on top
    // of the part, with the position mapped into its coordinates; where there is none, it goes to
    // the splash window itself.
    QTest::mouseClick(w.FLogo->childAt(centre) ? w.FLogo->childAt(centre) : w.FLogo.get(), Qt::LeftButton, {},
                      w.FLogo->childAt(centre) ? w.FLogo->childAt(centre)->mapFrom(w.FLogo.get(), centre) : centre);
    QVERIFY(!w.FLogo->isVisible());
    // The licence text carries the version from the build's VELT_VERSION macro.
    QVERIFY(w.FLogo->Memo4->text().contains(QStringLiteral(VELT_VERSION)));
}

void TestMainWindow::helpCarriesTheInstructions()
{
    Windows w;
    const QString text = w.FHelp->Memo->toPlainText();
    // The instructions are laid out with spaces: 28 before the title and 14 before each section
    // heading.
    QVERIFY(text.startsWith(QString(28, ' ') + "ИНСТРУКЦИЯ ПОЛЬЗОВАТЕЛЯ"));
    for (const char *heading : {"СТАРТ/СТОП", "СОХРАНИТЬ ...", "МАСШТАБ ГРАФИКОВ", "ЗАГРУЗКА ДАННЫХ"})
        QVERIFY2(text.contains(QString(14, ' ') + QString::fromUtf8(heading)), heading);
    QVERIFY(text.contains("«Настройки»"));
    QVERIFY(text.contains("«Отмена»"));
    w.FMain->N7->trigger();
    QVERIFY(w.FHelp->isVisible());
    // The help window's own close button hides it.
    w.FHelp->ButtonCloseHelp->click();
    QVERIFY(!w.FHelp->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
