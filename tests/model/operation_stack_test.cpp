/*
 * Checks the bounded stack of pending cargo steps, the texts shown for a step, and the error list.
 * The stack tests fill it to its limit of 16 and probe the full and empty edges, where a refused
 * call must leave both the stack and the caller's variable as they were. The naming tests run
 * tables of operation codes against exact texts, including codes that have no name.
 */
#include <gtest/gtest.h>

#include "model/operation_stack.h"

namespace {

TEST(OperationStack, PushesUpToSixteenSteps)
{
    OPERATION_STACK stack;
    // Each step gets its own row, so the position popped below proves which push was the last one
    // accepted.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(stack.Push(CARGO_OPERATION(5, WHPOS(i, 0, 0))));
    EXPECT_FALSE(stack.Push(CARGO_OPERATION(6)));
    EXPECT_EQ(stack.Count(), 16);
    EXPECT_TRUE(stack.TopIs(5));
    CARGO_OPERATION top;
    ASSERT_TRUE(stack.Pop(top));
    EXPECT_EQ(top.Pos, WHPOS(15, 0, 0));
}

TEST(OperationStack, PushAllIsAllOrNothing)
{
    OPERATION_STACK stack;
    // With 15 steps there is one slot left, so a request of two must be refused whole rather than
    // half stored. After one Pop the count is 14 and the same request fills slots 14 and 15.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(stack.Push(CARGO_OPERATION(3)));
    const std::vector<CARGO_OPERATION> request = {CARGO_OPERATION(5, WHPOS::Loading1()),
                                                  CARGO_OPERATION(6, WHPOS(1, 2, 0))};
    EXPECT_FALSE(stack.PushAll(request));
    EXPECT_EQ(stack.Count(), 15);
    stack.Pop();
    EXPECT_TRUE(stack.PushAll(request));
    EXPECT_TRUE(stack.TopIs(6));   // the last given ends on top: it runs first
    EXPECT_EQ(stack.Item(14).Code, 5);
}

TEST(OperationStack, EmptyStack)
{
    OPERATION_STACK stack;
    // Code 9 is a marker: if a failed Pop or Top wrote to its argument, the value would change.
    CARGO_OPERATION op(9);
    EXPECT_FALSE(stack.TopIs(0));
    EXPECT_FALSE(stack.Pop(op));
    EXPECT_EQ(op.Code, 9);
    EXPECT_FALSE(stack.ReplaceTop(CARGO_OPERATION(2)));
    EXPECT_EQ(stack.Count(), 0);
    EXPECT_FALSE(stack.Top(op));
}

TEST(OperationStack, ReplaceTopAndReset)
{
    OPERATION_STACK stack;
    ASSERT_TRUE(stack.Push(CARGO_OPERATION(5)));
    ASSERT_TRUE(stack.Push(CARGO_OPERATION(1)));
    EXPECT_TRUE(stack.ReplaceTop(CARGO_OPERATION(3)));
    EXPECT_TRUE(stack.TopIs(3));
    EXPECT_FALSE(stack.TopIs(1));
    EXPECT_EQ(stack.Count(), 2);   // TopIs only looks
    stack.Reset();
    EXPECT_TRUE(stack.IsEmpty());
    // After Reset the old slot reads as a default step, not as the code 5 that was stored there.
    EXPECT_EQ(stack.Item(0), CARGO_OPERATION());
}

TEST(OperationNames, LongNamesWithTargets)
{
    struct Case {
        CARGO_OPERATION op;
        const char *name;
    };
    // Coordinates count from 0 and the text from 1, so (2, 3, 0) reads as floor 1, row 3, place 4.
    // Codes 11 and 2 ignore a given target, and code 14 lies past the last name.
    const Case cases[] = {
        {CARGO_OPERATION(6, WHPOS(2, 3, 0)), "Взять груз:  этаж 1 ряд 3 место 4"},
        {CARGO_OPERATION(6, WHPOS::Loading2()), "Взять груз: Зона погрузки"},
        {CARGO_OPERATION(5, WHPOS::Gripper()), "Положить груз: Зона погрузки"},
        {CARGO_OPERATION(6), "Взять груз"},
        {CARGO_OPERATION(11, WHPOS(1, 1, 1)), "Поиск этажа"},
        {CARGO_OPERATION(2, WHPOS(1, 1, 1)), "Инициализация захватчика"},
        {CARGO_OPERATION(13, WHPOS::Unpacker()), "Операция распаковщика: Зона погрузки"},
        {CARGO_OPERATION(4), "Инициализация подъёмника"},
        {CARGO_OPERATION(0), "-"},
        {CARGO_OPERATION(14, WHPOS(0, 0, 0)), "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OperationName(c.op), c.name) << c.op.Code;
}

TEST(OperationNames, ShortNamesAndInitialisations)
{
    const char *shortNames[] = {"-",
                                "Инициализация",
                                "Инициализация",
                                "Инициализация",
                                "Инициализация",
                                "Положить груз",
                                "Взять груз",
                                "Продолжение операции",
                                "Возврат",
                                "Освобождение пути",
                                "Поиск носителя",
                                "Поиск этажа",
                                "Упорядочивание",
                                "Распаковщик",
                                "-"};
    for (int code = 0; code <= 14; ++code) {
        EXPECT_EQ(OperationShortName(CARGO_OPERATION(code)), shortNames[code]) << code;
        // Codes 1 to 4 and 10 count as initialisations, although 10 has a short name of its own.
        const bool init = code >= 1 && (code <= 4 || code == 10);
        EXPECT_EQ(IsInitOperation(CARGO_OPERATION(code)), init) << code;
    }
}

TEST(ErrorList, GetClearAndKeep)
{
    ERRORLIST errors;
    EXPECT_EQ(errors.GetLast(), 0);
    errors.Add(115);
    errors.Add(218);
    EXPECT_EQ(errors.Get(0), 115);
    EXPECT_EQ(errors.Get(2), 0);
    EXPECT_EQ(errors.Get(-1), 0);
    EXPECT_EQ(errors.GetLast(), 218);
    // The argument true keeps the entries; false empties the list.
    errors.Clear(true);
    EXPECT_EQ(errors.Count(), 2);
    errors.Clear(false);
    EXPECT_EQ(errors.Count(), 0);
}

} // namespace
