/*
 * Keeps a table of text cells in StringGridModel and shows it through StringGrid, a read-only
 * QTableView. A grid row either holds its own texts or, while its list is empty, reads them from a
 * GridRowSource run in sourced_; the runs stay sorted by first row and never overlap, and ownRow
 * copies a row's source texts into it before any write. With a header row the view never sees grid
 * row 0, which becomes the horizontal header, so viewRow and gridRow shift by one. FitColumns
 * switches to widths measured from texts, which spreadColumns reapplies on each viewport resize.
 */
#include "ui/string_grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace velt {

StringGridModel::StringGridModel(int columns, int rows, int fixedRows, int fixedCols, bool headerRow,
                                 QObject *parent)
    : QAbstractTableModel(parent), headerRow_(headerRow), columns_(columns), fixedRows_(fixedRows),
      fixedCols_(fixedCols),
      rows_(static_cast<std::size_t>(rows), QStringList(columns))
{
}

QString StringGridModel::Cells(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= columns_)
        return {};
    const QStringList &cells = rows_[static_cast<std::size_t>(row)];
    return cells.isEmpty() ? sourceCell(col, row) : cells[col];
}

QString StringGridModel::sourceCell(int col, int row) const
{
    // upper_bound finds the first run starting after row, so the run before it is the last one
    // starting at or before row. With runs at 0 (count 5) and 10 (count 3), row 11 asks the second
    // run's source for its row 1, and row 7 lies past the first run's end and reads empty.
    const auto after = std::upper_bound(sourced_.begin(), sourced_.end(), row,
                                        [](int r, const SourcedRows &rows) { return r < rows.firstRow; });
    if (after == sourced_.begin())
        return {};
    const SourcedRows &rows = *(after - 1);
    return row < rows.firstRow + rows.count ? rows.source->Cell(row - rows.firstRow, col) : QString();
}

QStringList &StringGridModel::ownRow(int row)
{
    QStringList &cells = rows_[static_cast<std::size_t>(row)];
    // An empty list is filled from the source before a write, so the row's other cells keep the
    // texts the source gave them once the row stops asking it.
    if (cells.isEmpty()) {
        cells.reserve(columns_);
        for (int col = 0; col < columns_; ++col)
            cells << sourceCell(col, row);
    }
    return cells;
}

void StringGridModel::SetCell(int col, int row, const QString &text)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= columns_)
        return;
    ownRow(row)[col] = text;
    // A negative view row is grid row 0 shown as the header, so the header is told to repaint
    // instead of a cell.
    if (viewRow(row) < 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex at = index(viewRow(row), col);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

void StringGridModel::SetRow(int row, const QStringList &cells)
{
    if (row < 0 || row >= RowCount())
        return;
    QStringList &target = ownRow(row);
    for (int col = 0; col < columns_ && col < cells.size(); ++col)
        target[col] = cells[col];
    if (viewRow(row) < 0) {
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
        return;
    }
    emit dataChanged(index(viewRow(row), 0), index(viewRow(row), columns_ - 1), {Qt::DisplayRole});
}

void StringGridModel::SetRows(int firstRow, const QList<QStringList> &rows)
{
    if (firstRow < 0 || rows.isEmpty())
        return;
    if (firstRow + rows.size() > RowCount())
        SetRowCount(firstRow + static_cast<int>(rows.size()));
    for (int k = 0; k < rows.size(); ++k) {
        QStringList &target = ownRow(firstRow + static_cast<int>(k));
        for (int col = 0; col < columns_ && col < rows[k].size(); ++col)
            target[col] = rows[k][col];
    }
    // The header row is not a view row, so the range starts at view row 0 at least. With a header
    // row, writing three rows from 0 repaints view rows 0 to 1; writing only row 0 leaves last at
    // -1 and sends no change.
    const int first = std::max(viewRow(firstRow), 0);
    const int last = viewRow(firstRow + static_cast<int>(rows.size()) - 1);
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, columns_ - 1), {Qt::DisplayRole});
}

void StringGridModel::SetRowsFrom(int firstRow, int count, std::shared_ptr<const GridRowSource> source)
{
    if (firstRow < 0 || count <= 0 || !source)
        return;
    if (firstRow + count > RowCount())
        SetRowCount(firstRow + count);
    // Rows of an earlier source that this one covers are its now.
    for (SourcedRows &earlier : sourced_) {
        const int end = earlier.firstRow + earlier.count;
        if (end > firstRow && earlier.firstRow < firstRow + count) {
            // Rows of the earlier run that lie past the new range take copies of their own while
            // the earlier run still covers them, and only then is that run cut to the rows before
            // firstRow. With an earlier run at 0 (count 10) and a new one at 4 (count 3), rows 7
            // to 9 keep their texts and the earlier run shrinks to count 4.
            for (int row = std::max(earlier.firstRow, firstRow + count); row < end; ++row)
                ownRow(row);
            earlier.count = std::max(0, firstRow - earlier.firstRow);
        }
    }
    // An overlapping run that starts at or after firstRow is cut to count 0 above and dropped
    // here, so no two runs overlap.
    std::erase_if(sourced_, [](const SourcedRows &rows) { return rows.count == 0; });
    // Rows in the new range lose any texts of their own, so they read from the new source.
    for (int row = firstRow; row < firstRow + count; ++row)
        rows_[static_cast<std::size_t>(row)] = QStringList();
    // Inserting before the first run that starts after firstRow keeps sourced_ sorted, as
    // sourceCell's search needs.
    const auto at = std::upper_bound(sourced_.begin(), sourced_.end(), firstRow,
                                     [](int r, const SourcedRows &rows) { return r < rows.firstRow; });
    sourced_.insert(at, {firstRow, count, std::move(source)});
    const int first = std::max(viewRow(firstRow), 0);
    const int last = viewRow(firstRow + count - 1);
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, columns_ - 1), {Qt::DisplayRole});
}

void StringGridModel::SetRowCount(int rows)
{
    rows = std::max(rows, 0);
    const int current = RowCount();
    // first is the view row where the change begins: the old end when growing, the new end when
    // shrinking, and never below 0, because a header row's grid row 0 is not in the view.
    const int first = std::max(viewRow(std::min(rows, current)), 0);
    if (rows > current) {
        beginInsertRows({}, first, viewRow(rows - 1));
        // An empty row reads as empty cells, or its source's: a run's
        // thirty thousand rows are added without a copy of the empty row's
        // list for each.
        rows_.resize(static_cast<std::size_t>(rows));
        endInsertRows();
    } else if (rows < current) {
        // With a header row, cutting a grid that shows only its header removes no view rows, so no
        // removal is announced.
        const bool anyShown = viewRow(current - 1) >= first;
        if (anyShown)
            beginRemoveRows({}, first, viewRow(current - 1));
        rows_.resize(static_cast<std::size_t>(rows));
        // Each run is cut to the rows that remain; a run starting at or past the new end gets
        // count 0 and is dropped.
        for (SourcedRows &sourced : sourced_)
            sourced.count = std::clamp(rows - sourced.firstRow, 0, sourced.count);
        std::erase_if(sourced_, [](const SourcedRows &sourced) { return sourced.count == 0; });
        if (anyShown)
            endRemoveRows();
    }
}

QList<QStringList> StringGridModel::Rows() const
{
    QList<QStringList> rows;
    rows.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        const QStringList &cells = rows_[static_cast<std::size_t>(row)];
        if (!cells.isEmpty()) {
            rows << cells;
            continue;
        }
        QStringList written;
        written.reserve(columns_);
        for (int col = 0; col < columns_; ++col)
            written << sourceCell(col, row);
        rows << written;
    }
    return rows;
}

int StringGridModel::rowCount(const QModelIndex &parent) const
{
    // With a header row the view has one row fewer than the grid; an empty grid shows none rather
    // than -1.
    return parent.isValid() ? 0 : std::max(viewRow(RowCount()), 0);
}

int StringGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant StringGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = gridRow(index.row());
    // A cell is fixed when it lies in the first fixedRows grid rows or the first fixedCols
    // columns; fixed cells take the palette's button colour and centred text.
    const bool fixed = row < fixedRows_ || index.column() < fixedCols_;
    switch (role) {
    case Qt::DisplayRole: return Cells(index.column(), row);
    case Qt::BackgroundRole:
        return fixed ? QVariant(QApplication::palette().color(QPalette::Button)) : QVariant();
    case Qt::TextAlignmentRole:
        return fixed ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (headerRow_ && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return Cells(section, 0);
    return QAbstractTableModel::headerData(section, orientation, role);
}

StringGrid::StringGrid(int columns, int rows, int fixedRows, int fixedCols, int columnWidth, QWidget *parent)
    : QTableView(parent),
      model_(new StringGridModel(columns, rows, fixedRows, fixedCols, fixedRows == 1 && fixedCols == 0, this))
{
    setModel(model_);
    // Only one fixed row with no fixed column makes a header row; in any other grid, row 0 stays
    // an ordinary button-coloured row and the horizontal header is hidden.
    if (!(fixedRows == 1 && fixedCols == 0))
        horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    const int rowHeight = std::max(18, fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setDefaultSectionSize(std::max(columnWidth, fontMetrics().horizontalAdvance("00.00.0000") + 8));
}

void StringGrid::FitColumns(const QStringList &widestTexts)
{
    widestTexts_ = widestTexts;
    fitted_ = true;
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A narrow column ("№") takes its own width, not the header's default
    // least.
    horizontalHeader()->setMinimumSectionSize(1);
    spreadColumns();
    updateGeometry();
}

int StringGrid::columnNeed(int col) const
{
    // The header's own ask, and the widest of the first rows' texts and of
    // the texts the column may come to hold, with the delegate's margins and
    // the grid line. Only the first rows: a long table's are its samples'
    // kind, and the view's own measure would read every row of a hidden one.
    constexpr int kMeasuredRows = 32;
    // The margin is the focus frame margin plus one pixel on each side, and one more for the grid
    // line when it is drawn.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + (showGrid() ? 1 : 0);
    const QFontMetrics metrics = fontMetrics();
    int need = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(col);
    if (col < widestTexts_.size())
        need = std::max(need, metrics.horizontalAdvance(widestTexts_[col]) + margins);
    // With the header shown, grid row 0 is measured through the header's size hint above, so the
    // texts are read from row 1.
    const int first = horizontalHeader()->isHidden() ? 0 : 1;
    for (int row = first; row < std::min(RowCount(), first + kMeasuredRows); ++row)
        need = std::max(need, metrics.horizontalAdvance(Cells(col, row)) + margins);
    return need;
}

QList<int> StringGrid::columnNeeds() const
{
    QList<int> needs;
    for (int col = 0; col < ColCount(); ++col)
        needs << columnNeed(col);
    return needs;
}

int StringGrid::columnsNeed() const
{
    const QList<int> needs = columnNeeds();
    return std::accumulate(needs.begin(), needs.end(), 0);
}

void StringGrid::spreadColumns()
{
    if (!fitted_)
        return;
    const int columns = ColCount();
    const QList<int> widths = columnNeeds();
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    // Spare viewport width is shared out evenly, the remainder one pixel each to the first
    // columns. With a 500-pixel viewport, needs summing to 473 and 4 columns, extra is 27: each
    // column gets 6 more and the first three 1 more, adding 7, 7, 7 and 6.
    const int extra = std::max(0, viewport()->width() - total);
    for (int col = 0; col < columns; ++col)
        horizontalHeader()->resizeSection(col, widths[col] + extra / columns + (col < extra % columns ? 1 : 0));
}

bool StringGrid::viewportEvent(QEvent *event)
{
    // The viewport, not the view: its width changes with the frame and the
    // scroll bars as well.
    if (event->type() == QEvent::Resize)
        spreadColumns();
    return QTableView::viewportEvent(event);
}

QSize StringGrid::minimumSizeHint() const
{
    QSize least = QTableView::minimumSizeHint();
    if (fitted_) {
        // A long table keeps room for its scroll bar beside the columns.
        const int scrollBar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                  ? 0
                                  : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // The least width is the columns' total need, the vertical scroll bar's width unless that
        // bar is always off, and the frame on both sides.
        least.setWidth(columnsNeed() + scrollBar + 2 * frameWidth());
    }
    return least;
}

QSize StringGrid::sizeHint() const
{
    // Room for every column and, for short tables, every row.
    const int columns = fitted_ ? std::max(columnsNeed(), ColCount() * horizontalHeader()->defaultSectionSize())
                                : horizontalHeader()->length();
    // Fitted columns ask at least the header's default width each, unfitted ones the header's
    // current length; the height fits at most 10 view rows plus the header when shown.
    const int width = columns + 2 * frameWidth();
    const int shownRows = std::min(model_->rowCount(), 10);
    int height = shownRows * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
    if (!horizontalHeader()->isHidden())
        height += horizontalHeader()->sizeHint().height();
    return {width, height};
}

}  // namespace velt
