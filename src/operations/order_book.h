#pragma once

// Orders and their way into the order queue, as the orders page runs them: an
// order's number from the search text or from the numbering template and the
// counter in wms.config, its lines, the whole order or one line handed to the
// queue, an order's priority in the queue, and the deletion of a queue line.
// Plain statements on one connection; the questions and boxes go through hooks,
// so the page and the tests answer them alike.

#include <QDate>
#include <cstdint>
#include <functional>
#include <string>

class TPgDatabase;

struct ORDER_BOOK_HOOKS {
    // A question (OK / Cancel); true is OK.
    std::function<bool(const std::string &text, const std::string &caption)> Ask;
    std::function<void(const std::string &text, const std::string &caption)> Error;
};

struct NEW_ORDER {
    bool Ok = false;
    int Id = 0;
    std::string Number;
    // The server's SQLSTATE of a failure ("23505": the number is taken).
    std::string SqlState;
};

class TOrderBook
{
public:
    TOrderBook(TPgDatabase *db, ORDER_BOOK_HOOKS hooks);

    // True when wms.config names an order-number template (trimmed, not empty).
    bool TemplateConfigured() const;

    // A new order of the logged-on user. Its number is `number` when that is not
    // empty; otherwise it is expanded from `OrderTemplate` with `OrderCounter`,
    // skipping numbers that exist, and the counter after the one used is stored.
    // The counter row is held for the whole transaction, so two workstations never
    // take one number.
    NEW_ORDER CreateOrder(int userId, const std::string &userName, const std::string &number,
                          const QDate &today = QDate::currentDate());

    // The item goes into the order: a new line of quantity 1, or 1 more on its line.
    bool AddItem(int orderId, int detailsId);

    // Hands an order to the queue, with the questions and refusals of the page.
    enum QueueResult { Queued, Refused, Failed };
    // Every line of the order, in one statement (all or none), state "В комплектации".
    QueueResult QueueWholeOrder(int orderId);
    // One line of the order (by its item), state "В работе".
    QueueResult QueueOneLine(int orderId, int detailsId);

    // Every queue line of the order gets one priority above (raise) or below
    // every line in the queue.
    bool ShiftPriority(const std::string &orderNumber, bool raise);

    // Deletes a queue line at once. A line whose pallet the queue is serving (the line
    // is in the work table) is refused with a box.
    enum DeleteResult { Deleted, Serving, DeleteFailed };
    DeleteResult DeleteQueueLine(int queueId);

    // The item of the first line of the order whose 13-digit barcode or name holds
    // the text; 0 when none.
    int FindLine(int orderId, const std::string &text) const;

    // The item list's statement with a filter text ($1 the LIKE pattern).
    static const char *const ItemListFilterSql;
    // The found orders' statement with a search text ($1 the LIKE pattern).
    static const char *const FindOrdersFilterSql;
    // Why an order without lines goes into no queue.
    static const char *const NoLinesText;

private:
    bool Ask(const std::string &text, const std::string &caption) const;
    void Error(const std::string &text, const std::string &caption) const;
    int Count(const std::string &sql, const std::string &a, int b = -1) const;
    bool ReadOrder(int orderId, std::string &number, std::string &type) const;
    bool InsertQueueLines(int orderId, int detailsId, const char *state);

    TPgDatabase *db_;
    ORDER_BOOK_HOOKS hooks_;
};

// The advisory-lock key under which orders are numbered ("ORDNUM").
constexpr int64_t OrderNumberLockKey = 0x4F52444E554DLL;
