#pragma once

// The order queue on the demo database with the machinery, the windows and the
// wizard answered by fakes: the requests move pallets in the model the way the
// real operations end, the wizard answers from a table, and the operation
// window presses its buttons as the operator would.

#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_queue.h"
#include "operations/db_module.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace queuetest
{

// The machinery as the queue sees it: each started request is one pending
// operation whose end the driver plays.
struct FakeRequests : ICargoRequests {
    explicit FakeRequests(WAREHOUSE &m) : wh(m) {}

    bool IsOperationBusy() override { return busy || pending != nullptr; }
    bool UnpackerRunning() override { return unpackerRunning; }
    UNPACKER_OP LastUnpackerOperation() override { return done; }
    bool StartGetCargo(int pallet, int destination) override;
    bool StartPutCargo(int pallet, int unpackerBox, int weight) override;
    bool StartUnpackerCycle(int n) override;
    bool StartUnpackerOperation(const UNPACKER_OP &op) override;

    // A free rack place (the first, front to back).
    PALETA *FreePlace();
    PALETA *Find(int pallet);

    WAREHOUSE &wh;
    UNPACKER_OP done;
    bool busy = false;
    bool unpackerRunning = false;
    bool refuse = false;
    // The next operation ends with failure (given up by the planner).
    bool failNext = false;
    std::function<bool()> pending;
    // The operation ends inside its request, reported through onEnd.
    bool endAtOnce = false;
    std::function<void(bool)> onEnd;
    void EndAtOnce();
    std::vector<std::string> calls;
};

struct FakeHost : ICargoQueueHost {
    struct Box {
        std::string Text, Caption;
        bool Error;
    };
    void ShowError(const std::string &t, const std::string &c) override { boxes.push_back({t, c, true}); }
    void ShowInfo(const std::string &t, const std::string &c) override { boxes.push_back({t, c, false}); }
    bool ServiceMode() override { return service; }
    void HideTerminalForms() override { ++hideForms; }
    void CargoChanged(PALETA &p) override
    {
        changed.push_back(&p);
        if (onCargoChanged)
            onCargoChanged(p);
    }
    void ProcessEvents() override {}
    void OpenAddPallet() override
    {
        addPallet = AddPalletWaiting;
        ++addPalletOpened;
    }
    int AddPalletState() override { return addPallet; }
    void CloseAddPallet() override { addPallet = AddPalletClosed; }
    void OpenEmptyPallet(const std::string &m) override
    {
        emptyMessage = m;
        emptyOpen = true;
    }
    int EmptyPalletAnswer() override { return emptyOpen ? emptyAnswer : EmptyClosed; }
    void CloseEmptyPallet() override { emptyOpen = false; }

    std::vector<Box> boxes;
    bool service = false;
    int hideForms = 0;
    std::vector<PALETA *> changed;
    std::function<void(PALETA &)> onCargoChanged;
    int addPallet = AddPalletClosed;
    int addPalletOpened = 0;
    std::string emptyMessage;
    bool emptyOpen = false;
    int emptyAnswer = EmptyNoAnswer;
};

// One answer of the operator in the wizard: a quantity for "Сделано", or a
// close of the window.
struct WizardAnswer {
    int Quantity = 0;
    bool Close = false;
};

struct FakeWizard : ICargoWizard {
    explicit FakeWizard(TDataModule1 &d) : data(d) {}
    bool IsOpen() const override { return open; }
    void Open() override
    {
        open = true;
        ++opened;
    }
    void ShowBarcodeStep() override { Shown("barcode"); }
    void ShowQuantityStep() override { Shown("quantity"); }
    void Close() override
    {
        open = false;
        shown = false;
    }
    void Shown(const std::string &step);

    TDataModule1 &data;
    bool open = false;
    bool shown = false;
    int opened = 0;
    std::deque<WizardAnswer> answers;
    // Each step shown: "barcode 12/5" (step, queue line, section).
    std::vector<std::string> steps;
    // The section's stock and room the work table showed with each step.
    std::vector<int> stockShown, roomShown;
};

struct FakeOperWindow : ICargoOperWindow {
    explicit FakeOperWindow(TCargoQueue &q) : queue(q) {}
    bool IsOpen() const override { return open; }
    void Open() override
    {
        if (!open)
            ++opened;
        open = true;
    }
    void Close() override { open = false; }
    void SetCaption(const std::string &c) override { caption = c; }
    void BringToFront() override {}
    void EnableStart() override { startEnabled = true; }
    void EnableReady() override { readyEnabled = true; }
    void PressStart() override
    {
        startEnabled = false;
        queue.SetState(CQ_START_ROW);
    }
    void PressReady() override
    {
        readyEnabled = false;
        booked = queue.BookWorkTable();
        open = false;
    }

    TCargoQueue &queue;
    bool open = false;
    int opened = 0;
    std::string caption;
    bool startEnabled = false;
    bool readyEnabled = false;
    bool booked = false;
};

class QueueTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The settings of a workstation's connection to the test database.
    DB_SETTINGS Settings() const;

    // Plays the machinery, the wizard's answers and the queue's ticks until
    // `until` holds or `maxTicks` ticks passed; false when it never held.
    bool Drive(const std::function<bool()> &until, int maxTicks = 400);
    bool DriveToStop(int maxTicks = 400)
    {
        return Drive([this] { return queue.State == CQ_STOPPED; }, maxTicks);
    }
    // The states the queue passed through, each once per visit.
    const std::vector<int> &States() const { return states; }
    void Record();

    // Puts a pallet onto a rack place in the model.
    void Place(const WHPOS &pos, int pallet, int weight = 200);
    // The queue holds only the given lines (SQL VALUES rows of
    // (queue_oper, queue_details_id, queue_details_quantity)).
    void SetQueue(const std::string &values);
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
    int SqlInt(const std::string &sql);
    std::string LastBox() const { return host.boxes.empty() ? "" : host.boxes.back().Text; }

    vexa3::test::DbReportRecorder reports;
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    std::unique_ptr<TDataModule1> data;
    TCargoQueue queue;
    std::unique_ptr<FakeRequests> requests;
    FakeHost host;
    std::unique_ptr<FakeWizard> wizard;
    std::unique_ptr<FakeOperWindow> window;
    std::vector<int> states;
};

} // namespace queuetest
