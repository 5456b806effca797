/*
 * Keeps stop numbers as the text of list rows and reads them back from it.
 */
#include "devicesetup/stop_list.h"

#include "base/text_numbers.h"

#include <QListWidget>

void AddStopOnce(QListWidget *list, int stop)
{
    for (int i = 0; i < list->count(); ++i)
        if (AnsiToInt(list->item(i)->text().toStdString()) == stop)
            return;
    list->addItem(QString::number(stop));
}

std::optional<int> SelectedStop(const QListWidget *list)
{
    // An item can stay current after its selection is gone, so being current is not enough.
    const QListWidgetItem *item = list->currentItem();
    if (item == nullptr || !item->isSelected())
        return std::nullopt;
    return AnsiToInt(item->text().toStdString());
}
