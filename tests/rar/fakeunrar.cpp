// A stand-in libunrar.so with scripted behaviour, for driving every path of the adapter without real
// RAR data. The "archive" is a text file, one instruction a line:
//
//   open CODE                      the open result (no handle is returned when it is not 0)
//   comment TEXT                   the archive comment
//   entry NAME CODE DATA [FLAGS]   an entry; CODE is what processing it answers, DATA its bytes ("-": none)
//   volume NAME ASKS               before the next entry's data the volume NAME is needed: it is missing
//                                  for the first ASKS questions (mode 0) and then announced (mode 1)
//   end CODE                       what the header read answers after the last entry (10 unless given)
//
// Every call is appended to the file named by FAKE_UNRAR_LOG (when set), one line each; the thread of
// each open and process call to the file named by FAKE_UNRAR_THREAD_LOG (when set).

#include "rar/unrar/unrar.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define FAKE_API extern "C"

namespace {

struct Entry {
    std::string name;
    int code = 0;
    std::string data;
    unsigned flags = 0;
    std::string volume;
    int volumeAsks = 0;
};

struct Archive {
    std::vector<Entry> entries;
    int endCode = ERAR_END_ARCHIVE;
    size_t next = 0; // index of the entry the next header read returns
    bool headerRead = false;
    CHANGEVOLPROC changeVolume = nullptr;
    PROCESSDATAPROC processData = nullptr;
};

void log(const std::string& line) {
    const char* path = std::getenv("FAKE_UNRAR_LOG");
    if (!path)
        return;
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

int answerVolume(Archive& archive, Entry& entry) {
    if (entry.volume.empty() || !archive.changeVolume)
        return ERAR_SUCCESS;
    std::vector<char> name(RAR_VOL_NAME_BUFFER, 0);
    for (int ask = 0; ask < entry.volumeAsks; ++ask) {
        std::strncpy(name.data(), entry.volume.c_str(), name.size() - 1);
        if (archive.changeVolume(name.data(), RAR_VOL_ASK) != 1)
            return ERAR_EOPEN;
    }
    std::strncpy(name.data(), entry.volume.c_str(), name.size() - 1);
    if (archive.changeVolume(name.data(), RAR_VOL_NOTIFY) != 1)
        return ERAR_UNKNOWN;
    entry.volume.clear(); // present from now on
    return ERAR_SUCCESS;
}

// Writes in place as the data arrives, as the RAR maker's library does: a stop leaves what was
// written so far.
int writeEntry(Archive& archive, const Entry& entry, const char* destPath) {
    const std::filesystem::path target =
        std::filesystem::path(destPath && *destPath ? destPath : ".") / entry.name;
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary);
    if (!out)
        return ERAR_ECREATE;
    std::vector<unsigned char> bytes(entry.data.begin(), entry.data.end());
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const int size = int(std::min<size_t>(3, bytes.size() - at));
        out.write(reinterpret_cast<const char*>(bytes.data() + at), size);
        out.flush();
        if (archive.processData && archive.processData(bytes.data() + at, size) != 1)
            return ERAR_UNKNOWN;
    }
    return ERAR_SUCCESS;
}

// The thread each call into the library came on, for tests that check where the library runs.
void logThread(const char* call) {
    const char* path = std::getenv("FAKE_UNRAR_THREAD_LOG");
    if (!path)
        return;
    std::ofstream out(path, std::ios::app);
    out << call << ' ' << static_cast<unsigned long>(pthread_self()) << '\n';
}

} // namespace

FAKE_API void* RAROpenArchive(RAROpenArchiveData* data) {
    logThread("open");
    log(std::string("open ") + std::to_string(data->OpenMode) + " " + (data->ArcName ? data->ArcName : ""));
    data->OpenResult = ERAR_SUCCESS;
    data->CmtState = 0;
    data->CmtSize = 0;
    std::ifstream in(data->ArcName ? data->ArcName : "");
    if (!in) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    auto* archive = new Archive;
    std::string line, pendingVolume;
    int pendingAsks = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "open") {
            words >> data->OpenResult;
        } else if (word == "comment") {
            std::string text;
            std::getline(words >> std::ws, text);
            if (data->CmtBuf && text.size() + 1 <= data->CmtBufSize) {
                std::memcpy(data->CmtBuf, text.c_str(), text.size() + 1);
                data->CmtSize = unsigned(text.size() + 1);
                data->CmtState = 1;
            }
        } else if (word == "entry") {
            Entry entry;
            words >> entry.name >> entry.code >> entry.data >> entry.flags;
            if (entry.data == "-")
                entry.data.clear();
            entry.volume = pendingVolume;
            entry.volumeAsks = pendingAsks;
            pendingVolume.clear();
            archive->entries.push_back(entry);
        } else if (word == "volume") {
            words >> pendingVolume >> pendingAsks;
        } else if (word == "end") {
            words >> archive->endCode;
        }
    }
    if (data->OpenResult != ERAR_SUCCESS) {
        delete archive;
        return nullptr;
    }
    return archive;
}

FAKE_API int RARCloseArchive(void* handle) {
    log(handle ? "close" : "close-null");
    delete static_cast<Archive*>(handle);
    return ERAR_SUCCESS;
}

FAKE_API int RARReadHeader(void* handle, RARHeaderData* header) {
    auto* archive = static_cast<Archive*>(handle);
    if (archive->next >= archive->entries.size())
        return archive->endCode;
    const Entry& entry = archive->entries[archive->next];
    std::memset(header->FileName, 0, sizeof header->FileName);
    std::strncpy(header->FileName, entry.name.c_str(), sizeof header->FileName - 1);
    header->Flags = entry.flags;
    header->UnpSize = unsigned(entry.data.size());
    header->CmtSize = 0;
    header->CmtState = 0;
    archive->headerRead = true;
    return ERAR_SUCCESS;
}

FAKE_API int RARProcessFile(void* handle, int operation, char* destPath, char* destName) {
    auto* archive = static_cast<Archive*>(handle);
    if (!archive->headerRead || destName)
        return ERAR_UNKNOWN;
    archive->headerRead = false;
    Entry& entry = archive->entries[archive->next++];
    logThread("process");
    log((operation == RAR_EXTRACT ? "extract " : "skip ") + entry.name);
    int code = answerVolume(*archive, entry);
    if (code == ERAR_SUCCESS && operation == RAR_EXTRACT) {
        code = entry.code;
        if (code == ERAR_SUCCESS)
            code = writeEntry(*archive, entry, destPath);
    }
    return code;
}

FAKE_API void RARSetChangeVolProc(void* handle, CHANGEVOLPROC proc) {
    static_cast<Archive*>(handle)->changeVolume = proc;
}

FAKE_API void RARSetProcessDataProc(void* handle, PROCESSDATAPROC proc) {
    static_cast<Archive*>(handle)->processData = proc;
}

#ifndef FAKE_WITHOUT_PASSWORD
FAKE_API void RARSetPassword(void*, char* password) {
    log(std::string("password ") + password);
}
#endif
