#include "store/THistoryMng.h"

#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// The characters of a UTF-8 text with their width in UTF-16 units; a byte that starts no valid
// sequence counts as one character of its own.
struct Piece {
    size_t Offset, Length;
    int Units;
};

std::vector<Piece> Pieces(const std::string& s) {
    std::vector<Piece> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > s.size())
            n = 1;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                n = 1;
        out.push_back({i, n, n == 4 ? 2 : 1});
        i += n;
    }
    return out;
}

// The name of the first entry that a summary shows.
std::string FirstName(int operatorType, const std::vector<std::string>& list) {
    if (list.empty())
        return {};
    const std::string& first = list.front();
    if (operatorType == kHistoryEdit)
        return first;
    if (operatorType == kHistoryUpload) {
        const size_t cut = first.find_last_of("/\\:");
        return cut == std::string::npos ? first : first.substr(cut + 1);
    }
    std::string p = first;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    const size_t cut = p.rfind('/');
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string Part(const char* kind, int operatorType, const std::vector<std::string>& list) {
    if (list.empty())
        return {};
    return Format("%d %s-<%s> ", static_cast<int>(list.size()), kind,
                  ShortHistoryText(FirstName(operatorType, list)).c_str());
}

THistoryRecord ReadRecord(const TDbQuery& q) {
    THistoryRecord r;
    r.ID = static_cast<int32_t>(q.Int("ID"));
    r.SiteID = static_cast<int32_t>(q.Int("SiteID"));
    r.SiteType = static_cast<TSiteType>(static_cast<int>(q.Int("SiteType")));
    r.OperatorType = static_cast<int>(q.Int("OperatorType"));
    r.ModifyDatetime = q.DateTime("ModifyDatetime");
    r.HasFileList = !q.IsNull("FileList");
    r.HasDirList = !q.IsNull("DirList");
    r.FileList = HistoryListFromText(q.Text("FileList"));
    r.DirList = HistoryListFromText(q.Text("DirList"));
    r.DestDir = q.Text("DestDir");
    r.Note = q.Text("Note");
    return r;
}

} // namespace

std::string HistoryListText(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths)
        out += p + "\r\n";
    return out;
}

std::vector<std::string> HistoryListFromText(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string ShortHistoryText(const std::string& text) {
    const std::vector<Piece> pieces = Pieces(text);
    int units = 0;
    for (const Piece& p : pieces)
        units += p.Units;
    if (units < 24)
        return text;
    size_t headEnd = 0;
    for (int n = 0; headEnd < pieces.size() && n + pieces[headEnd].Units <= 10; ++headEnd)
        n += pieces[headEnd].Units;
    size_t tailStart = pieces.size();
    for (int n = 0; tailStart > 0 && n + pieces[tailStart - 1].Units <= 10; --tailStart)
        n += pieces[tailStart - 1].Units;
    const size_t headBytes = headEnd == 0 ? 0 : pieces[headEnd - 1].Offset + pieces[headEnd - 1].Length;
    const size_t tailBytes = tailStart == pieces.size() ? text.size() : pieces[tailStart].Offset;
    return text.substr(0, headBytes) + "..." + text.substr(tailBytes);
}

std::string RenderHistoryNote(int operatorType, const std::vector<std::string>& folders,
                              const std::vector<std::string>& files, const std::string& destDir) {
    const std::string parts = Part("F", operatorType, files) + Part("D", operatorType, folders);
    switch (operatorType) {
    case kHistoryUpload:
        return "上传 " + parts + ",到:" + ShortHistoryText(destDir);
    case kHistoryDownload:
        return "下载 " + parts + ",到:" + ShortHistoryText(destDir);
    case kHistoryEdit:
        return "编辑 " + Format("%d F-<%s>", static_cast<int>(files.size()),
                                ShortHistoryText(FirstName(kHistoryEdit, files)).c_str());
    default:
        return "删除 " + parts;
    }
}

void THistoryMng::CreateTables() {
    std::lock_guard lock(Mutex());
    // The two indexes are made only together with the table.
    if (!TableExists("History")) {
        ExecSQL("Create table History(ID integer UNIQUE PRIMARY KEY,SiteID integer,SiteType integer,"
                "OperatorType integer,ModifyDatetime datetime,FileList memo, DirList memo,DestDir memo,Note "
                "memo)");
        ExecSQL("create index SiteID_SiteType_OperatorType on History(SiteID,SiteType,OperatorType)");
        ExecSQL("create index index_ModifyDatetime on History(ModifyDatetime)");
    }
}

bool THistoryMng::AddHistory(int32_t siteId, TSiteType siteType, const std::string& destDir,
                             const std::vector<std::string>& dirList,
                             const std::vector<std::string>& fileList, int operatorType, TDateTime now) {
    if (operatorType == kHistoryEdit && fileList.empty())
        return false;
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "insert into History(SiteID,SiteType,OperatorType,ModifyDatetime,FileList,DirList,DestDir,"
               "Note) values(:0,:1,:2,:3,:4,:5,:6,:7)");
    q.BindInt(0, siteId).BindInt(1, ToStored(siteType)).BindInt(2, operatorType).BindDateTime(3, now);
    // An empty list is stored as NULL (an empty text binds as NULL).
    q.BindText(4, HistoryListText(fileList)).BindText(5, HistoryListText(dirList)).BindText(6, destDir);
    q.BindText(7, RenderHistoryNote(operatorType, dirList, fileList, destDir));
    q.Exec();
    return true;
}

bool THistoryMng::LookupHistory(int32_t siteId, TSiteType siteType, const std::string& destDir,
                                const std::string& dirText, const std::string& fileText, int operatorType,
                                int32_t& id) {
    std::lock_guard lock(Mutex());
    const char* sql =
        fileText.empty()  ? "select * from History where(SiteID=:0)and(SiteType=:1)and(OperatorType=:2)and("
                            "DirList=:3)and(FileList is null)and(DestDir=:4)"
        : dirText.empty() ? "select * from History where(SiteID=:0)and(SiteType=:1)and(OperatorType=:2)and("
                            "DirList is null)and(FileList=:3)and(DestDir=:4)"
                          : "select * from History where(SiteID=:0)and(SiteType=:1)and(OperatorType=:2)and("
                            "DirList=:3)and(FileList=:4)and(DestDir=:5)";
    TDbQuery q(Handle(), sql);
    q.BindInt(0, siteId).BindInt(1, ToStored(siteType)).BindInt(2, operatorType);
    if (fileText.empty())
        q.BindText(3, dirText).BindText(4, destDir);
    else if (dirText.empty())
        q.BindText(3, fileText).BindText(4, destDir);
    else
        q.BindText(3, dirText).BindText(4, fileText).BindText(5, destDir);
    if (!q.Step())
        return false;
    id = static_cast<int32_t>(q.Int("ID"));
    return true;
}

bool THistoryMng::TouchHistory(int32_t id, TDateTime time) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update History set ModifyDatetime=:0 where(ID=:1)");
    q.BindDateTime(0, time).BindInt(1, id);
    q.Exec();
    return true;
}

bool THistoryMng::ReadHistory(int32_t id, THistoryRecord& record) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from History where(ID=:0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    record = ReadRecord(q);
    return true;
}

bool THistoryMng::DeleteHistory(int32_t id) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from History where(ID=:0)");
    q.BindInt(0, id);
    q.Exec();
    return true;
}

bool THistoryMng::DeleteSiteHistory(int32_t siteId, TSiteType siteType) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from History where(SiteID=:0)and(SiteType=:1)");
    q.BindInt(0, siteId).BindInt(1, ToStored(siteType));
    q.Exec();
    return true;
}

std::vector<THistoryRecord> THistoryMng::ListHistory(int32_t siteId, TSiteType siteType) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "select * from History where(SiteID=:0 and SiteType=:1) order by ModifyDatetime desc");
    q.BindInt(0, siteId).BindInt(1, ToStored(siteType));
    std::vector<THistoryRecord> out;
    while (q.Step())
        out.push_back(ReadRecord(q));
    return out;
}

std::vector<THistoryRecord> THistoryMng::ListAllHistory() {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from History order by SiteType,SiteID,ModifyDatetime desc");
    std::vector<THistoryRecord> out;
    while (q.Step())
        out.push_back(ReadRecord(q));
    return out;
}

} // namespace tarnwick
