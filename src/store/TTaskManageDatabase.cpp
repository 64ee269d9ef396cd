#include "store/TTaskManageDatabase.h"

namespace tarnwick {

void TTaskManageDatabase::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("Task"))
        ExecSQL("create table Task(ID integer UNIQUE PRIMARY KEY,TaskData blob)");
}

} // namespace tarnwick
