// What the task benchmarks share: 张伟 signed in to corp 1001 on the loopback stand-in with one
// real task sync done (the store holds the seeded task and the server's sync time, so every
// later sync answers 304), and the tasks they write beside the seeded one.
#pragma once

#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"
#include "app/tasks/JTTaskDAO.h"
#include "bench/BenchStandIn.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace bench {

[[noreturn]] inline void taskBenchFailed(const std::string& what)
{
    std::fprintf(stderr, "task bench: %s\n", what.c_str());
    std::abort();
}

// Signs 张伟 in to corp 1001 on the stand-in at `root` and syncs the tasks once; the seeded
// task's id. Aborts when a step fails.
inline std::string signInForTasks(const std::string& root)
{
    signInToStandIn(root, "1001");
    auto runUntil
        = [](const auto& done) { return foundation::RunLoop::main().runUntil(done, 600); };
    std::string seeded;
    std::atomic<bool> synced = false;
    JTTaskLogic::sharedQueue4TaskRefer()->async([&] {
        auto tasks = JTTaskLogic().reloadTaskData();
        if (!tasks.empty())
            seeded = tasks.front()->taskID;
        synced = true;
    });
    runUntil([&] { return synced.load(); });
    if (seeded.empty())
        taskBenchFailed("the stand-in seeded no task");
    return seeded;
}

// Names of one and two lines, the way a corp writes them.
inline std::string taskName(int i)
{
    static const char* const kNames[] = { "季度总结", "发布会筹备", "客户回访与满意度调查",
        "第三季度销售总结与下季度目标的制定（请各部门负责人在周五前提交）", "年会节目排练",
        "办公室搬迁", "新员工入职培训安排" };
    return std::string(kNames[i % 7]) + " " + std::to_string(i);
}

// Tasks 500001 to 500000 + count - 1 of corp 1001 written into `store`: every fifth starred,
// every seventh archived, each with one to three entries (the newest read, the rest not).
inline void writeTasks(JTTaskDAO& store, int count)
{
    JTTaskDAO::Tasks tasks;
    JTTaskDAO::Statuses statuses;
    for (int i = 1; i < count; ++i) {
        auto t = std::make_shared<JTTaskInfo>();
        t->taskID = std::to_string(500000 + i);
        t->corpID = "1001";
        t->creatorID = i % 2 ? "10001" : "10002";
        t->name = taskName(i);
        t->category = i % 7 == 0 ? "4" : i % 5 == 0 ? "1" : "0";
        t->statusCount = std::to_string(i % 40);
        t->createTime = t->updateTime = std::to_string(1600000000000LL - i * 1000LL);
        t->lastReadTime = "0";
        t->membersID = foundation::Value(
            foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
        for (int k = 0; k < 1 + i % 3; ++k) {
            auto s = std::make_shared<JTTaskStatusInfo>();
            s->statusID = std::to_string(90000000 + i * 10 + k);
            s->taskID = t->taskID;
            s->creatorID = k % 2 ? "10001" : "10002";
            s->createTime = std::to_string(1600000000000LL - i * 1000LL + k);
            s->statusType = "0";
            s->contentType = "text";
            s->content = "收到，我来跟进第" + std::to_string(k + 1) + "项";
            s->isRead = k == 0 ? "1" : "0";
            statuses.push_back(std::move(s));
        }
        tasks.push_back(std::move(t));
    }
    if (!store.addOrUpdateTasks(tasks) || !store.addOrUpdateStatusList(statuses))
        taskBenchFailed("the store refused the tasks");
}

}  // namespace bench
