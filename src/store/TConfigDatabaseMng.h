#pragma once
// "DB/Config.db": named upload-filter cases (a 124-byte filter record each) and named main-window
// layouts (a 643-byte layout record each). The records are opaque here; their editors define them.
#include "store/TDatabaseMng.h"

#include <utility>
#include <vector>

namespace tarnwick {

struct TFilterCase {
    int32_t ID = 0;
    std::string CaseName;
    TBytes Option; // exactly FilterRecordSize bytes when read
    std::string IncludeText;
    std::string ExcludeText;
};

class TConfigDatabaseMng final : public TDatabaseMng {
public:
    static constexpr size_t FilterRecordSize = 124;
    static constexpr size_t LayoutRecordSize = 643;

    explicit TConfigDatabaseMng(const std::string& path);
    void CreateTables() override;

    int32_t AddFilterCase(const std::string& name, const TBytes& option, const std::string& includeText,
                          const std::string& excludeText); // the new id
    bool UpdateFilterCase(int32_t id, const std::string& name, const TBytes& option,
                          const std::string& includeText, const std::string& excludeText);
    bool RenameFilterCase(int32_t id, const std::string& name);
    // The record is zero-filled to its size and cut there: a blob of another length cannot overrun.
    bool GetFilterCase(int32_t id, TFilterCase& out);
    std::vector<std::pair<int32_t, std::string>> ListFilterCases();
    int32_t MaxFilterCaseID(); // -1 when there is none
    bool DeleteFilterCase(int32_t id);

    bool SaveLayout(const std::string& name, const TBytes& record);
    // False when missing; sized as above. storedSize, when given, receives the length the blob had,
    // so that a short or long record can be told from a whole one.
    bool GetLayout(const std::string& name, TBytes& record, size_t* storedSize = nullptr);
    std::vector<std::string> ListLayouts();
    bool DeleteLayout(const std::string& name);
};

} // namespace tarnwick
