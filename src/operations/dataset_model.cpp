/*
 * Carries data between a TPgDataSet and Qt widgets: a table model with view helpers, lookup combo
 * boxes and a binder for form controls. DisplayText makes the operator's text from a field, and
 * ValueFromInput makes a DbValue from typed text; the grid first asks InputRefusal whether the
 * column can hold it. Edits go into the dataset's current record, so the model moves there before
 * writing, and a bound view keeps its current row equal to RecNo(). Dataset signals drive the
 * refresh back to the widgets, and a loading_ flag in the combo box and the binder keeps that
 * refresh from being stored as an edit.
 */
#include "operations/dataset_model.h"

#include "operations/db_helpers.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{

// DisplayText formats these types through the locale with up to three decimals. Integer types are
// not among them, so they go out through AsQString without that rounding.
bool IsReal(unsigned oid)
{
    return oid == 700 || oid == 701 || oid == 1700;
}
bool IsBool(unsigned oid)
{
    return oid == 16;
}
bool IsTime(unsigned oid)
{
    return oid == 1114 || oid == 1184;
}
bool IsBoundedText(unsigned oid)
{
    return oid == 1043 || oid == 1042; // character varying(n), character(n)
}

// A number typed the way the operator types it: blanks and digit groups dropped,
// either decimal separator.
QString NumberText(const QString &typed)
{
    // "1 234,50" becomes "1234.50", the form the C locale in InputRefusal can read. A text with
    // both separators, "1,234.50", becomes "1.234.50" and is then refused as no number.
    QString s = typed.trimmed();
    s.replace(',', '.');
    s.remove(QChar(0x00A0));
    s.remove(' ');
    return s;
}

QDateTime DateTimeFromText(const QString &s)
{
    // The operator's format is tried first, as in 01.05.2024 10:30:00, then ISO, as in
    // 2024-05-01T10:30:00. Text in neither form gives an invalid QDateTime, which the callers test
    // for.
    QDateTime d = QDateTime::fromString(s, "dd.MM.yyyy HH:mm:ss");
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    return d;
}

// The range of an integer column, by its type.
bool IntegerRange(unsigned oid, long long &lo, long long &hi)
{
    switch (oid) {
    case 21:
        lo = std::numeric_limits<int16_t>::min(), hi = std::numeric_limits<int16_t>::max();
        return true;
    case 23:
        lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        return true;
    case 20:
        lo = std::numeric_limits<long long>::min(), hi = std::numeric_limits<long long>::max();
        return true;
    case 26:
        // The upper bound, 4294967295, does not fit a 32-bit int, one reason the bounds are passed
        // as long long. The lower bound of 0 refuses negative input.
        lo = 0, hi = std::numeric_limits<uint32_t>::max();
        return true;
    default:
        return false;
    }
}

std::string InField(const QString &title, const QString &what)
{
    return (QString::fromUtf8("В поле \"") + title + "\" " + what).toStdString();
}

} // namespace

// An empty result means there is no objection; otherwise it is a message naming the field by its
// title. The checks go by column type, and the integer, number and time branches return on their
// own, so the length check at the end sees just what is left. An unknown column also gives an
// empty result.
std::string InputRefusal(TPgDataSet *ds, int col, const QVariant &input, const QString &title)
{
    if (!ds || col < 0 || col >= ds->FieldCount())
        return {};
    const unsigned t = ds->FieldType(col);
    if (IsBool(t))
        return {};
    const QString typed = input.isValid() && !input.isNull() ? input.toString() : QString();
    const bool numeric = ds->FieldIsNumeric(col);
    const QString text = numeric ? NumberText(typed) : typed;
    // A blank number or time stands for no value, so it is refused only where the field is
    // required. Text columns do not pass through this test.
    if ((numeric || IsTime(t)) && text.trimmed().isEmpty()) {
        if (ds->FieldRequired(col))
            return (QString::fromUtf8("Поле \"") + title + QString::fromUtf8("\" должно быть заполнено."))
                .toStdString();
        return {};
    }
    long long lo = 0, hi = 0;
    if (IntegerRange(t, lo, hi)) {
        const std::string digits = text.toStdString();
        const char *first = digits.c_str(), *last = first + digits.size();
        // from_chars accepts a leading minus but not a plus, so "+5" would be refused without this
        // step.
        if (first != last && *first == '+')
            ++first;
        long long v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        const bool integer = first != last && end == last;
        // The test of ec is needed beside the range: on overflow from_chars still consumes the
        // digits but leaves v at 0, which lies within the bounds.
        if (integer && ec == std::errc() && v >= lo && v <= hi)
            return {};
        bool allDigits = first != last;
        for (const char *c = *first == '-' ? first + 1 : first; c < last; ++c)
            allDigits = allDigits && *c >= '0' && *c <= '9';
        // Picks the more helpful message. In a 16-bit column "40000" is a whole number outside
        // -32768 to 32767, so the operator is told the range; "12.5" or "abc" is told that a whole
        // number is needed.
        if (allDigits && (ec == std::errc::result_out_of_range || (integer && (v < lo || v > hi))))
            return InField(title, QString::fromUtf8("должно быть целое число от %1 до %2.").arg(lo).arg(hi));
        return InField(title, QString::fromUtf8("должно быть целое число."));
    }
    if (numeric) {
        bool ok = false;
        // The C locale matches the point that NumberText put in; the program's default locale
        // would expect a comma. Texts such as "inf" and "nan" can convert successfully, hence the
        // isfinite test.
        const double v = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(v))
            return InField(title, QString::fromUtf8("должно быть число."));
        const int mod = ds->FieldTypeMod(col);
        // The modifier is 4 plus the precision in the upper 16 bits and the scale in the lower 16;
        // below 4 no limit was declared. For numeric(10,2) it is 655366: less 4 that gives 10 and
        // 2, so 8 whole digits and a limit of 100000000. Surplus decimals are not refused here.
        if (t == 1700 && mod >= 4) {
            // numeric(p, s): at most p - s digits before the point.
            const int precision = ((mod - 4) >> 16) & 0xffff, scale = (mod - 4) & 0xffff;
            const int whole = precision - scale;
            if (std::fabs(v) >= std::pow(10.0, whole))
                return InField(title, QString::fromUtf8("должно быть число меньше %1.")
                                          .arg(QString("1") + QString(whole, '0')));
        }
        return {};
    }
    if (IsTime(t)) {
        if (DateTimeFromText(text.trimmed()).isValid())
            return {};
        return InField(title, QString::fromUtf8("должны быть дата и время в виде ДД.ММ.ГГГГ ЧЧ:ММ:СС."));
    }
    const int mod = ds->FieldTypeMod(col);
    // The modifier is the declared length plus 4, so 24 means 20 characters. toUcs4 counts code
    // points; QString::size would count a character outside the basic plane, such as an emoji, as
    // two.
    if (IsBoundedText(t) && mod > 4) {
        const int most = mod - 4;
        if (typed.toUcs4().size() > most)
            return InField(title, QString::fromUtf8("помещается не более %1 символов.").arg(most));
    }
    return {};
}

QString DisplayText(TPgDataSet *ds, int col, int row)
{
    TPgField f = ds->Field(col, row);
    if (f.IsNull())
        return {};
    const unsigned t = ds->FieldType(col);
    if (IsReal(t)) {
        QLocale loc; // the program's Russian default
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        const double v = f.AsFloat();
        // As many decimals as the value needs, at most three, without float noise.
        QString s = loc.toString(v, 'f', 3);
        const QChar dp = loc.decimalPoint().at(0);
        // 12.5 arrives as "12,500" and becomes "12,5"; 100 arrives as "100,000", loses its zeros
        // down to the separator and then the separator itself. Stopping there keeps the zeros of
        // the whole part.
        if (s.contains(dp)) {
            while (s.endsWith('0'))
                s.chop(1);
            if (s.endsWith(dp))
                s.chop(1);
        }
        return s;
    }
    if (IsTime(t))
        return f.AsDateTime().toString("dd.MM.yyyy HH:mm:ss");
    // The grid shows a boolean as a check box through CheckStateRole, so it has no text of its
    // own.
    if (IsBool(t))
        return {};
    return f.AsQString();
}

// Converts without judging: a number goes on as cleaned text, and a time that cannot be parsed
// goes on as typed. Callers that want bad input stopped must ask InputRefusal first, as setData
// does.
DbValue ValueFromInput(TPgDataSet *ds, int col, const QVariant &input)
{
    if (!input.isValid() || input.isNull())
        return DbValue::Null();
    const unsigned t = ds->FieldType(col);
    if (IsBool(t))
        return DbValue(input.toBool());
    QString s = input.toString();
    if (ds->FieldIsNumeric(col)) {
        s = NumberText(s);
        // Clearing a numeric cell stores null, since an empty text is no number.
        if (s.isEmpty())
            return DbValue::Null();
    }
    if (IsTime(t)) {
        const QDateTime d = DateTimeFromText(s);
        if (d.isValid())
            return DbValue(d);
    }
    return DbValue(s.toStdString());
}

// ---------------------------------------------------------------- DataSetModel

DataSetModel::DataSetModel(TPgDataSet *ds, std::vector<DataSetColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), ds_(ds), columns_(std::move(columns))
{
    // A model without a dataset is allowed: it reports no rows and no columns, because the methods
    // below test ds_ before using it.
    if (!ds)
        return;
    connect(ds, &TPgDataSet::RowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A grid that shows no rows hears of none.
    connect(ds, &TPgDataSet::RowInsertedAt, this, [this](int r) {
        if (!rowsShown_)
            return;
        beginInsertRows({}, r, r);
        endInsertRows();
    });
    connect(ds, &TPgDataSet::RowRemovedAt, this, [this](int r) {
        if (!rowsShown_)
            return;
        beginRemoveRows({}, r, r);
        endRemoveRows();
    });
    connect(ds, &TPgDataSet::RowChangedAt, this, [this](int r) {
        if (rowsShown_)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
}

// Maps a view column to a dataset field, or to -1 when there is none, which callers must test.
// Without configured columns the two numbers are equal; otherwise the field is looked up by name
// on each call, so the configured order need not follow the dataset's.
int DataSetModel::FieldOfColumn(int column) const
{
    if (!ds_)
        return -1;
    if (columns_.empty())
        return column < ds_->FieldCount() ? column : -1;
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return -1;
    return ds_->FieldIndex(columns_[column].Field);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child of a cell, and a flat table has none. Hiding the rows does not
    // affect columnCount, so the headers stay visible.
    return (parent.isValid() || !ds_ || !rowsShown_) ? 0 : ds_->RecordCount();
}

void DataSetModel::SetRowsShown(bool shown)
{
    if (shown == rowsShown_)
        return;
    // The flag decides what rowCount answers, so it has to change between the begin and end calls,
    // when views expect the contents to change.
    beginResetModel();
    rowsShown_ = shown;
    endResetModel();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !ds_)
        return 0;
    return columns_.empty() ? ds_->FieldCount() : static_cast<int>(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const int col = FieldOfColumn(index.column());
    // An invalid index has column -1, which FieldOfColumn passes back as -1, so it is turned away
    // here before its row is used.
    if (!ds_ || !rowsShown_ || col < 0 || index.row() >= ds_->RecordCount())
        return {};
    const unsigned t = ds_->FieldType(col);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(ds_, col, index.row());
    case Qt::EditRole:
        return ds_->Field(col, index.row()).AsVariant();
    case Qt::CheckStateRole:
        if (IsBool(t))
            return ds_->Field(col, index.row()).AsBoolean() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (ds_->FieldIsNumeric(col))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// Returns true only when the dataset took the value. Permission and role are checked before the
// record is moved, so a rejected role leaves the current record where it was.
bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int col = FieldOfColumn(index.column());
    if (!ds_ || col < 0 || readOnly_ || ds_->FieldReadOnly(col))
        return false;
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && IsBool(ds_->FieldType(col))))
        return false;
    // SetFieldValue takes no row and writes to the current record, so the edited row must be made
    // current first. The move stays in effect even if the value is refused further down.
    if (!rowsShown_ || !ds_->MoveTo(index.row()))
        return false;
    QVariant v = value;
    // The check state is an enum in which Checked is 2, so it is reduced to a bool here; a
    // partially checked state counts as false.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    // A value the column cannot hold never reaches the record: the operator is told
    // what is wrong, once, and the cell shows the stored value again.
    const std::string refusal =
        InputRefusal(ds_, col, v, headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    if (!refusal.empty()) {
        // The message box is an optional hook. Without one the value is still held back, just
        // without a message.
        if (GetDbReportHooks().Box)
            GetDbReportHooks().Box(DbMainWindow(), refusal, "Ошибка");
        emit dataChanged(index, index);
        return false;
    }
    // A second gate, asked by field name after the type checks have passed. On a refusal nothing
    // is reported here; the signal makes the view read the stored value again.
    if (!AcceptInput(ds_->FieldNames()[col], v)) {
        emit dataChanged(index, index);
        return false;
    }
    return ds_->SetFieldValue(col, ValueFromInput(ds_, col, v));
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int col = FieldOfColumn(index.column());
    // The model, the dataset, the field and the configured column must all permit editing. The
    // size comparison also covers an empty columns_, where there is no column setting to consult.
    const bool editable =
        ds_ && col >= 0 && !readOnly_ && ds_->CanModify() && !ds_->FieldReadOnly(col) &&
        !(columns_.size() > static_cast<size_t>(index.column()) && columns_[index.column()].ReadOnly);
    // Booleans are toggled in place and get no text editor, which matches the roles setData
    // accepts.
    if (editable)
        f |= IsBool(ds_->FieldType(col)) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (!columns_.empty() && section < static_cast<int>(columns_.size()))
        return columns_[section].Title;
    const int col = FieldOfColumn(section);
    return col >= 0 ? QString::fromStdString(ds_->FieldNames()[col]) : QVariant();
}

void DataSetModel::sort(int column, Qt::SortOrder order)
{
    // The dataset itself is sorted, not a proxy over it, so model rows and dataset rows keep the
    // same numbers. BindTableView relies on that.
    const int col = FieldOfColumn(column);
    if (ds_ && col >= 0)
        ds_->SortBy(ds_->FieldNames()[col], order == Qt::AscendingOrder);
}

// True for digits mixed with the listed separators and signs, with at least one digit:
// "12.05.2024" and "-15 %" pass, while "-", "12a" and an empty text do not.
bool IsNumberText(const QString &text)
{
    bool digit = false;
    for (QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!QStringLiteral(" ,.-+:/%").contains(c))
            return false;
    }
    return digit;
}

namespace
{

// The rows a column's texts are measured on: enough for a page of the grid.
constexpr int MeasuredRows = 50;

} // namespace

// The width a column needs is the larger of its header's size hint and the widest text in the
// measured rows. Longer texts further down do not count, which keeps the cost bounded on large
// datasets.
int ColumnNeed(const QTableView *view, int column)
{
    const QAbstractItemModel *m = view->model();
    if (!m)
        return 0;
    int need = view->horizontalHeader()->sectionSizeHint(column);
    // The delegate's text margin each side, and the grid line the cell gives up.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                       (view->showGrid() ? 1 : 0);
    for (int r = 0; r < std::min(m->rowCount(), MeasuredRows); ++r) {
        const QModelIndex index = m->index(r, column);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetricsF metrics(font.isValid() ? font.value<QFont>() : view->font());
        qreal wide = 0;
        // A text with line breaks is as wide as its longest line, not as all its lines joined.
        for (const QString &line : text.split(QLatin1Char('\n')))
            wide = std::max(wide, metrics.horizontalAdvance(line));
        // Rounded up so that a fraction of a pixel does not cut the text: 83.2 wide with a margin
        // of 7 needs 84 + 7 = 91.
        need = std::max(need, int(std::ceil(wide)) + margin);
    }
    return need;
}

namespace
{

// The grid's columns as they need to be, and the room they take.
struct COLUMN_NEEDS {
    std::vector<int> need; // per column; 0 for a hidden one
    int total = 0;
};

COLUMN_NEEDS ColumnNeeds(const QTableView *view)
{
    COLUMN_NEEDS n;
    const QAbstractItemModel *m = view->model();
    // A hidden column still gets an entry, so that an index into need is the column number.
    for (int c = 0; m && c < m->columnCount(); ++c) {
        const int need = view->isColumnHidden(c) ? 0 : ColumnNeed(view, c);
        n.need.push_back(need);
        n.total += need;
    }
    return n;
}

// Columns wider than they need give up what lies beyond the grid's edge, the widest margin
// first: every column stays inside the grid where its room allows.
void ShrinkColumnsInto(QTableView *view, const COLUMN_NEEDS &needs)
{
    QHeaderView *header = view->horizontalHeader();
    // Say the widths are 200, 150 and 100, the needs 120, 130 and 100, and the viewport 340. The
    // excess is 110: the first column gives 80, the second 20, and the last 10 remain beyond the
    // edge because nobody has room to spare.
    int excess = header->length() - view->viewport()->width();
    while (excess > 0) {
        int widest = -1, spare = 0;
        for (int c = 0; c < int(needs.need.size()); ++c) {
            // Only sections in Interactive mode are adjusted here; the widths of the others are
            // governed by their own resize mode.
            if (view->isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            const int margin = header->sectionSize(c) - needs.need[std::size_t(c)];
            if (margin > spare) {
                spare = margin;
                widest = c;
            }
        }
        if (widest < 0)
            break;
        const int take = std::min(spare, excess);
        header->resizeSection(widest, header->sectionSize(widest) - take);
        // The excess is counted down here rather than read again from the header. Each pass takes
        // at least one pixel, so the loop ends whatever the header does with the request.
        excess -= take;
    }
}

// Keeps the grid's columns inside it: the grid is never made narrower than its columns need
// (the layout it stands in gives it that room), and at any width it has, no column is wider
// than it needs while another lies beyond the edge.
class TColumnsInside : public QObject
{
public:
    // The view is the parent and deletes this object with itself, so callers need not keep it. The
    // filter sits on the viewport because that is the area the columns must fit.
    explicit TColumnsInside(QTableView *view) : QObject(view), view_(view), viewport_(view->viewport())
    {
        viewport_->installEventFilter(this);
    }

    void Fit()
    {
        // The minimum width is the columns' needs plus what surrounds them: needs of 400, a frame
        // of 1 on each side, a row header of 30 and a scroll bar of 16 give 448. The scroll bar is
        // counted even while hidden, unless it is switched off, so its appearance takes no room
        // from the columns.
        const COLUMN_NEEDS needs = ColumnNeeds(view_);
        const int frame = 2 * view_->frameWidth() +
                          (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0) +
                          (view_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                               ? 0
                               : view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_));
        const int least = needs.total + frame;
        if (view_->minimumWidth() != least)
            view_->setMinimumWidth(least);
        ShrinkColumnsInto(view_, needs);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport still sends events while the view is being destroyed, when the view is
        // no table any more: only a resize of the viewport we watch touches the view.
        if (event->type() == QEvent::Resize && watched == viewport_)
            ShrinkColumnsInto(view_, ColumnNeeds(view_));
        // False lets the event go on to its usual handling; this filter only watches.
        return false;
    }

private:
    QTableView *view_;
    QObject *viewport_;
};

} // namespace

// The view must have its model already, because the signals are connected to the model it has at
// this moment. One call per view is enough: a further call would add another filter and another
// set of connections.
void FitHeaderTitles(QTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    auto *inside = new TColumnsInside(view);
    auto fit = [view, header, inside] {
        QAbstractItemModel *m = view->model();
        if (!m)
            return;
        // This pass only widens columns that are too narrow. Fit then takes back width beyond the
        // need, so the titles and texts measured here stay readable.
        for (int c = 0; c < m->columnCount(); ++c)
            if (const int need = ColumnNeed(view, c); header->sectionSize(c) < need)
                header->resizeSection(c, need);
        inside->Fit();
    };
    if (QAbstractItemModel *m = view->model()) {
        QObject::connect(m, &QAbstractItemModel::modelReset, view, fit);
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, view, fit);
        QObject::connect(m, &QAbstractItemModel::columnsInserted, view, fit);
        QObject::connect(m, &QAbstractItemModel::rowsInserted, view, fit);
        QObject::connect(m, &QAbstractItemModel::dataChanged, view, fit);
    }
    fit();
}

// setModel comes first: FitHeaderTitles connects to the view's model, and setModel gives the view
// a new selection model, which the connection below must reach.
void BindTableView(QTableView *view, DataSetModel *model)
{
    view->setModel(model);
    FitHeaderTitles(view);
    TPgDataSet *ds = model->DataSet();
    auto showCurrent = [view, model, ds] {
        if (!ds || ds->RecNo() < 0)
            return;
        // Returning when the row already matches breaks the circle: moving the view's current row
        // moves the dataset, whose AfterScroll leads back here. The handler of currentRowChanged
        // has the matching test.
        const QModelIndex cur = view->currentIndex();
        if (cur.isValid() && cur.row() == ds->RecNo())
            return;
        // Keeps the operator's column while the row follows the dataset; the first column is used
        // when nothing was current.
        view->setCurrentIndex(model->index(ds->RecNo(), cur.isValid() ? cur.column() : 0));
    };
    QObject::connect(ds, &TPgDataSet::AfterScroll, view, showCurrent);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, showCurrent);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [ds](const QModelIndex &cur) {
                         if (ds && cur.isValid() && cur.row() != ds->RecNo())
                             ds->MoveTo(cur.row());
                     });
    showCurrent();
}

// Ends an open cell edit as if the operator had left the cell. True means an editor was found and
// told to commit, not that the value was accepted: setData may still refuse it.
bool CommitOpenCell(QAbstractItemView *view)
{
    if (!view)
        return false;
    QWidget *editor = view->indexWidget(view->currentIndex());
    if (!editor) {
        // The editor of another cell than the current one: the one that has the focus.
        QWidget *focus = QApplication::focusWidget();
        if (focus && view->viewport()->isAncestorOf(focus))
            editor = focus;
    }
    if (!editor)
        return false;
    QAbstractItemDelegate *d = view->itemDelegateForIndex(view->currentIndex());
    if (!d)
        d = view->itemDelegate();
    // The commit must come before the close, since closing releases the editor whose contents are
    // to be stored.
    emit d->commitData(editor);
    emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// ---------------------------------------------------------------- LookupDelegate

LookupDelegate::LookupDelegate(TPgDataSet *list, const std::string &listField, QObject *parent)
    : QStyledItemDelegate(parent), list_(list), listField_(listField)
{
}

QWidget *LookupDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                      const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    if (list_) {
        // An unknown list field gives -1 and the loop does not run, so the editor opens with an
        // empty list.
        const int col = list_->FieldIndex(listField_);
        for (int r = 0; col >= 0 && r < list_->RecordCount(); ++r)
            box->addItem(list_->Field(col, r).AsQString());
    }
    return box;
}

void LookupDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // Text that is not in the list gives -1, so the box shows no choice. setModelData then leaves
    // the cell alone, and opening and closing the editor does not overwrite such a value.
    box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
}

void LookupDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentText(), Qt::EditRole);
}

// ---------------------------------------------------------------- DbLookupComboBox

DbLookupComboBox::DbLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    // activated is sent for the operator's choice, not for setCurrentIndex, so refreshes do not
    // come through here. The item's position indexes keys_, which Reload fills in step with the
    // items.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        if (loading_ || !ds_ || i < 0 || i >= static_cast<int>(keys_.size()))
            return;
        if (ds_->FieldByName(field_).SetValue(DbValue(keys_[i])))
            emit ValueChosen();
    });
}

void DbLookupComboBox::Bind(TPgDataSet *ds, const std::string &field, TPgDataSet *list,
                            const std::string &listField, const std::string &keyField)
{
    ds_ = ds;
    list_ = list;
    field_ = field;
    listField_ = listField;
    // Without a key field the shown text is itself the stored value.
    keyField_ = keyField.empty() ? listField : keyField;
    connect(ds, &TPgDataSet::DataChanged, this, &DbLookupComboBox::ShowCurrent);
    connect(ds, &TPgDataSet::FieldChanged, this, &DbLookupComboBox::ShowCurrent);
    connect(list, &TPgDataSet::RowsReset, this, &DbLookupComboBox::Reload);
    Reload();
}

void DbLookupComboBox::Reload()
{
    // Held while items and keys are out of step, so that an activation in between is not stored.
    // It is released before ShowCurrent, which raises and lowers it for itself.
    loading_ = true;
    clear();
    keys_.clear();
    if (list_) {
        const int shown = list_->FieldIndex(listField_), key = list_->FieldIndex(keyField_);
        for (int r = 0; shown >= 0 && key >= 0 && r < list_->RecordCount(); ++r) {
            addItem(list_->Field(shown, r).AsQString());
            keys_.push_back(list_->Field(key, r).AsString());
        }
    }
    loading_ = false;
    ShowCurrent();
}

void DbLookupComboBox::ShowCurrent()
{
    if (!ds_)
        return;
    loading_ = true;
    const std::string v = ds_->FieldByName(field_).AsString();
    int found = -1;
    // The first match wins if the list repeats a key. A value missing from the list leaves -1,
    // which shows an empty box instead of a wrong entry.
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == v) {
            found = static_cast<int>(i);
            break;
        }
    setCurrentIndex(found);
    loading_ = false;
}

// ---------------------------------------------------------------- DataWidgetBinder

DataWidgetBinder::DataWidgetBinder(TPgDataSet *ds, QObject *parent) : QObject(parent), ds_(ds)
{
    connect(ds, &TPgDataSet::DataChanged, this, &DataWidgetBinder::Load);
}

void DataWidgetBinder::Bind(QLineEdit *w, const std::string &field)
{
    bindings_.push_back({w, field});
    // textEdited is sent for typing and not for setText, whereas the signals used for the plain
    // text edit and the check box also follow changes made by Load. Those two depend on loading_.
    connect(w, &QLineEdit::textEdited, this, [this, w](const QString &t) { Store(w, DbValue(t)); });
    Load();
}

void DataWidgetBinder::Bind(QPlainTextEdit *w, const std::string &field)
{
    bindings_.push_back({w, field});
    connect(w, &QPlainTextEdit::textChanged, this, [this, w] { Store(w, DbValue(w->toPlainText())); });
    Load();
}

void DataWidgetBinder::Bind(QCheckBox *w, const std::string &field)
{
    bindings_.push_back({w, field});
    connect(w, &QCheckBox::toggled, this, [this, w](bool on) { Store(w, DbValue(on)); });
    Load();
}

void DataWidgetBinder::Bind(QLabel *w, const std::string &field)
{
    bindings_.push_back({w, field});
    Load();
}

void DataWidgetBinder::Store(QWidget *w, const DbValue &v)
{
    if (loading_ || !ds_)
        return;
    // The search does not stop at the first match, so a widget bound to two fields writes to both.
    // Text goes through ValueFromInput to suit the column type, while a check box's boolean is
    // stored as it is.
    for (const Binding &b : bindings_)
        if (b.W == w) {
            const int col = ds_->FieldIndex(b.Field);
            if (col >= 0 && !ds_->FieldReadOnly(col))
                ds_->SetFieldValue(col, v.GetKind() == DbValue::Kind::Text
                                            ? ValueFromInput(ds_, col, QString::fromStdString(*v.WireText()))
                                            : v);
        }
}

void DataWidgetBinder::Load()
{
    if (!ds_)
        return;
    // setPlainText and setChecked below send change signals synchronously; without the flag,
    // merely showing a record would write to it.
    loading_ = true;
    for (const Binding &b : bindings_) {
        if (!b.W)
            continue;
        const int col = ds_->FieldIndex(b.Field);
        // With no current record or an unknown field the text is empty, so the controls are
        // cleared instead of keeping the previous record's contents.
        const QString text = col >= 0 && ds_->RecNo() >= 0 ? DisplayText(ds_, col, ds_->RecNo()) : QString();
        if (auto *e = qobject_cast<QLineEdit *>(b.W.data())) {
            // Setting the text moves the cursor to the end, so equal text is left alone; otherwise
            // a refresh during typing would disturb the operator.
            if (e->text() != text)
                e->setText(text);
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(b.W.data())) {
            if (m->toPlainText() != text)
                m->setPlainText(text);
        } else if (auto *c = qobject_cast<QCheckBox *>(b.W.data())) {
            // A check box reads the field itself, because DisplayText gives an empty text for
            // booleans.
            c->setChecked(col >= 0 && ds_->RecNo() >= 0 && ds_->Field(col).AsBoolean());
        } else if (auto *l = qobject_cast<QLabel *>(b.W.data())) {
            l->setText(text);
        }
    }
    loading_ = false;
}
