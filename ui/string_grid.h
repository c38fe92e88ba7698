#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <memory>
#include <vector>

namespace velt {

// Rows whose texts are written when they are asked for: a run of ten
// thousand readings opens without writing a hundred thousand texts that
// nobody may scroll to.
class GridRowSource {
public:
    virtual ~GridRowSource() = default;
    virtual QString Cell(int row, int col) const = 0;
};

// The cells of a string grid: every cell is text, row 0 and column 0 may be
// fixed (header) cells that are part of the grid's contents. With a header
// row the view shows row 0 as its column header, so it stays in sight while
// the rows scroll.
class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    StringGridModel(int columns, int rows, int fixedRows, int fixedCols, bool headerRow, QObject *parent = nullptr);

    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    // A whole row at once: one repaint instead of one a cell.
    void SetRow(int row, const QStringList &cells);
    // Many rows from firstRow on, the table growing as needed: one change
    // for the view instead of one a row.
    void SetRows(int firstRow, const QList<QStringList> &rows);
    // count rows from firstRow on, their cells taken from source's rows 0…
    // as they are shown or read; the table grows as needed.
    void SetRowsFrom(int firstRow, int count, std::shared_ptr<const GridRowSource> source);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int rows);
    int ColCount() const { return columns_; }
    // All cells, row by row.
    QList<QStringList> Rows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int viewRow(int row) const { return headerRow_ ? row - 1 : row; }
    // A row's cells as texts of its own, taken from its source first.
    QStringList &ownRow(int row);
    QString sourceCell(int col, int row) const;

    // Rows firstRow… whose texts are their source's; a row of these with
    // texts of its own (an empty list until then) no longer asks it.
    struct SourcedRows {
        int firstRow = 0;
        int count = 0;
        std::shared_ptr<const GridRowSource> source;
    };
    int gridRow(int viewRow) const { return headerRow_ ? viewRow + 1 : viewRow; }

    bool headerRow_;
    int columns_;
    int fixedRows_;
    int fixedCols_;
    std::vector<QStringList> rows_;
    std::vector<SourcedRows> sourced_;  // in the order of their rows
};

// A read-only grid of text cells whose fixed row and column are drawn as
// headers, the way the meter's tables are laid out.
class StringGrid : public QTableView {
    Q_OBJECT
public:
    // A grid with one fixed row and no fixed column keeps row 0 in sight as
    // its header.
    StringGrid(int columns, int rows, int fixedRows, int fixedCols, int columnWidth,
               QWidget *parent = nullptr);

    StringGridModel &grid() { return *model_; }
    const StringGridModel &grid() const { return *model_; }

    QString Cells(int col, int row) const { return model_->Cells(col, row); }
    void SetCell(int col, int row, const QString &text) { model_->SetCell(col, row, text); }
    int RowCount() const { return model_->RowCount(); }
    void SetRowCount(int rows) { model_->SetRowCount(rows); }
    int ColCount() const { return model_->ColCount(); }

    // The columns share the grid's width, each at least as wide as the
    // widest of its header, its shown cells and widestTexts[col] (what the
    // column may come to hold): nothing is cut while the grid has the room
    // it asks for, and a wider grid gives each column an equal share more.
    void FitColumns(const QStringList &widestTexts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    int columnNeed(int col) const;
    QList<int> columnNeeds() const;
    int columnsNeed() const;
    void spreadColumns();

    StringGridModel *model_;
    QStringList widestTexts_;
    bool fitted_ = false;
};

}  // namespace velt
