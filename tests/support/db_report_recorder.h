#pragma once

// Records what the database helpers report (exchange-log lines, error boxes and notices)
// instead of writing the log or showing boxes; restores the previous hooks.

#include "operations/db_helpers.h"

#include <string>
#include <vector>

namespace vexa3::test
{

struct DbReportRecorder {
    struct Box {
        QWidget *Owner;
        std::string Text;
        std::string Caption;
    };
    std::vector<std::string> Logs;
    std::vector<Box> Boxes;
    std::vector<Box> Notices; // information boxes

    DbReportRecorder() : saved_(GetDbReportHooks())
    {
        SetDbReportHooks({[this](const std::string &l) { Logs.push_back(l); },
                          [this](QWidget *o, const std::string &t, const std::string &c) {
                              Boxes.push_back({o, t, c});
                          },
                          [this](QWidget *o, const std::string &t, const std::string &c) {
                              Notices.push_back({o, t, c});
                          }});
    }
    ~DbReportRecorder() { SetDbReportHooks(saved_); }

    std::string AllLogs() const
    {
        std::string s;
        for (const auto &l : Logs)
            s += l;
        return s;
    }
    void Clear()
    {
        Logs.clear();
        Boxes.clear();
        Notices.clear();
    }

private:
    DbReportHooks saved_;
};

} // namespace vexa3::test
