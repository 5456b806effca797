// The operation question windows: texts, the answers their openers give, and the two
// modeless windows of the order queue.

#include "base/prompt.h"
#include "model/place_text.h"
#include "model/warehouse.h"
#include "operations/form_add_paleta.h"
#include "operations/form_ask_change_place.h"
#include "operations/form_ask_paleta.h"
#include "operations/form_ask_return.h"
#include "operations/form_ask_to_warehouse.h"
#include "operations/form_empty_paleta.h"
#include "operations/form_select_cont.h"
#include "operations/modal_results.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

QString Text(QDialog &d, const char *name)
{
    if (auto *l = d.findChild<QLabel *>(name))
        return l->text();
    if (auto *b = d.findChild<QPushButton *>(name))
        return b->text();
    return "<missing " + QString(name) + ">";
}

struct Click {
    const char *button;
    int expected;
};

TEST(QuestionWindows, ModalAnswersByButtonAndByTheCloseBox)
{
    struct Case {
        const char *window;
        std::function<int()> open;
        std::vector<Click> clicks;
    };
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    model.Build(2, 3, 2);
    const std::vector<Case> cases = {
        {"FormAskChangePlace",
         [] { return int(AskChangePlace(nullptr)); },
         {{"BitBtnOk", 1}, {"BitBtnCancel", 0}, {nullptr, 0}}},
        {"FormAskReturn",
         [] { return int(AskReturn(nullptr)); },
         {{"BitBtnOk", 1}, {"BitBtnCancel", 0}, {nullptr, 0}}},
        {"FormAskPaleta",
         [&] { return AskPaleta(nullptr, 17, model); },
         {{"sBitBtn1", ModalYes}, {"sBitBtn2", ModalNo}, {nullptr, ModalCancel}}},
        {"FormAskToWareHouse",
         [] { return AskToWareHouse(nullptr, 17); },
         {{"sBitBtn1", ModalOk}, {"sBitBtn2", ModalNo}, {"sBitBtn3", ModalCancel}, {nullptr, ModalCancel}}},
        {"FormSelectCont",
         [] { return SelectContainer(nullptr); },
         {{"sButtonPaleta", 0}, {"sButton1", 1}, {"sButton4", 4}, {"sButtonCancel", -1}, {nullptr, -1}}},
    };
    for (const Case &c : cases)
        for (const Click &k : c.clicks) {
            TScriptedPrompt prompt;
            if (k.button)
                prompt.PushClick(k.button);
            else
                prompt.Push([](QDialog &d) {
                    d.close(); // the close box
                    return d.result();
                });
            EXPECT_EQ(c.open(), k.expected) << c.window << " " << (k.button ? k.button : "close box");
            ASSERT_EQ(prompt.History().size(), 1u);
            EXPECT_EQ(prompt.History()[0].objectName.toStdString(), c.window);
        }
    EXPECT_TRUE(FormAskChangePlace.isNull());
    EXPECT_TRUE(FormAskPaleta.isNull());
    EXPECT_TRUE(FormSelectCont.isNull());
}

TEST(QuestionWindows, FixedTexts)
{
    TFormAskChangePlace change;
    EXPECT_EQ(change.windowTitle(), "Уточнение действия");
    EXPECT_EQ(Text(change, "BitBtnOk"), "Положить в другое место");
    EXPECT_EQ(Text(change, "BitBtnCancel"), "Попробовать положить ещё раз");
    TFormAskReturn ret;
    EXPECT_EQ(ret.windowTitle(), "Запрос возрата груза");
    EXPECT_EQ(Text(ret, "sLabel1"), "Вернуть в зону погрузки?");
    TFormAskToWareHouse to;
    EXPECT_EQ(to.windowTitle(), "Палета на захватчике");
    EXPECT_EQ(Text(to, "sBitBtn3"), "Остановить операции");
    TFormAskPaleta ask;
    EXPECT_EQ(Text(ask, "sBitBtn2"), "На складе нет палеты\nЭта палета находится на захватчике");
}

TEST(QuestionWindows, AskPaletaNamesThePlaceOfTheStoredRecord)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    model.Build(2, 3, 2);
    TFormAskPaleta window;
    model.Gripper.SetCargo(17, 1);
    window.SetPaletaNumber(17, model);
    EXPECT_EQ(window.LabelPaletaNumber->text(), "палета номер 17 ...");
    EXPECT_EQ(window.LabelOnWarehouse->text(), "на складе:");
    model.GetPlace(WHPOS(1, 2, 1))->SetCargo(17, 1);
    window.SetPaletaNumber(17, model);
    EXPECT_EQ(window.LabelOnWarehouse->text().toStdString(), "на складе: " + PlaceText(WHPOS(1, 2, 1)));
}

TEST(QuestionWindows, AskReturnKeepsItsButtonsAroundTheMiddle)
{
    TFormAskReturn window;
    window.resize(401, 160);
    window.FormResize();
    EXPECT_EQ(window.BitBtnOk->x(), 200 - window.BitBtnOk->width() - 8);
    EXPECT_EQ(window.BitBtnCancel->x(), 208);
}

TEST(QuestionWindows, AddPaletaStaysOpenWhenReadyAndFreesItselfWhenClosed)
{
    TFormAddPaleta *w = OpenAddPaleta(nullptr);
    ASSERT_EQ(FormAddPaleta.data(), w);
    EXPECT_FALSE(w->isModal());
    w->ButtonReady->click();
    w->ButtonReady->click();
    EXPECT_TRUE(w->Ready);
    EXPECT_TRUE(w->isVisible());
    // A second opening replaces the first window.
    QPointer<TFormAddPaleta> first = w;
    TFormAddPaleta *second = OpenAddPaleta(nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second->Ready);
    second->ButtonCancel->click();
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormAddPaleta.isNull());
}

TEST(QuestionWindows, EmptyPaletaKeepsTheLastAnswer)
{
    TFormEmptyPaleta *w = OpenEmptyPaleta(nullptr, "Палета номер 12 не содержит\nгруза...");
    EXPECT_EQ(w->LabelMsg->text(), "Палета номер 12 не содержит\nгруза...");
    EXPECT_EQ(w->Answer, 0);
    w->ButtonCancel->click();
    w->ButtonReady->click();
    EXPECT_EQ(w->Answer, TFormEmptyPaleta::AnswerRemove);
    EXPECT_TRUE(w->isVisible());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormEmptyPaleta.isNull());
}

TEST(QuestionWindows, SelectContCaptionsFromTheOpener)
{
    TScriptedPrompt prompt;
    prompt.Push([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Выбор контейнера");
        EXPECT_EQ(Text(d, "sButtonPaleta"), "Палету на погрузку");
        d.findChild<QPushButton *>("sButton2")->click();
        return d.result();
    });
    EXPECT_EQ(SelectContainer(nullptr, "Выбор контейнера", "Палету на погрузку"), 2);
}

} // namespace
