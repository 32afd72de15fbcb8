// Downloads one file over HTTP into a folder, in several ranges at once, and continues the swap file that an earlier
// run left there. Exits with 0 only when the file is complete; else prints why.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "pavlet/client/cli_model.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/foundation/text_encoding.h"
#include "pavlet/foundation/url.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/files.h"
#include "pavlet/transfer/inet_socket.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: download URL FOLDER [--ranges N]\n"
    "Fetches the URL into the folder in N ranges at once (1 to 100, 4 by default), retrying each connection up to\n"
    "10 times, and continues the download that an earlier run of it left unfinished.\n";

class Download : public CInetSocket {
public:
    Download(CVoraCliModel* model, long ranges)
        : CInetSocket(model, ranges), m_bProgress(std::getenv("TERM") != nullptr) {}
    // The workers call this object's hooks, so they stop before its members go.
    ~Download() override { InetShutdown(); }

    // Waits for the end and gives its error pair.
    std::pair<long, ULONG> Wait() {
        std::unique_lock lock(m_lock);
        m_done.wait(lock, [this] { return m_bEnded; });
        return {m_nKind, m_nCode};
    }

protected:
    void OnInetDownloadCompleted(long kind, ULONG code) override {
        const std::lock_guard guard(m_lock);
        m_nKind = kind;
        m_nCode = code;
        m_bEnded = true;
        m_done.notify_all();
    }
    void OnPartialStepping(long, DWORD, DWORD length) override {
        const std::lock_guard guard(m_lock);
        m_nReceived += length;
        const DWORD total = GetJob()->m_dwTotalSize;
        if (!m_bProgress || total == kInetUnknown || total == 0) return;
        const int width = 40;
        const unsigned long long done = m_nReceived > total ? total : m_nReceived;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == m_nShown) return;  // the bar changes only with the percentage
        m_nShown = percent;
        const int filled = static_cast<int>(done * width / total);
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled,
                     "", static_cast<int>(done * 100 / total));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bEnded = false;
    long m_nKind = 0;
    ULONG m_nCode = 0;
    unsigned long long m_nReceived = 0;  // guarded by m_lock
    int m_nShown = -1;                   // guarded by m_lock
    const bool m_bProgress;
};

// The swap file that an earlier run left for this URL in the folder, or "".
std::string EarlierSwapFile(const std::string& url, std::string folder) {
    char scheme[kUrlSchemeSize], host[kUrlHostSize], directory[kUrlPartSize], path[kUrlPartSize], file[kUrlPartSize],
        fragment[kUrlPartSize], user[kUrlUserSize], password[kUrlUserSize];
    WORD port = 0;
    DWORD hasUser = 0;
    if (SplitUrl(url.c_str(), scheme, host, &port, directory, path, file, fragment, &hasUser, user, password) != 0 ||
        !file[0])
        return "";
    // The downloader names its files after the decoded name, and takes none that would leave the folder.
    UrlDecodeInPlace(file);
    const std::string name = file;
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) return "";
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + file + kInetSwapSuffix;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv, kUsage);
    const long ranges = line.Number("--ranges", 1, kInetMaxRanges, 4);
    const std::vector<std::string> operands = line.Operands(2, 2);
    const std::string& url = operands[0];
    const std::string& folder = operands[1];
    if (url.size() >= sizeof(tagINETJOB::m_szUrl) || folder.size() + 1 >= sizeof(tagINETJOB::m_szFolder))
        line.Refuse("the URL or the folder is too long");
    // Refused here rather than after the connections' retries, which would only report that they ran out. A URL
    // without a scheme would be read as http://, so the scheme must be written out.
    char scheme[kUrlSchemeSize];
    if (url.find("://") == std::string::npos || GetUrlScheme(url.c_str(), scheme) != 0 ||
        std::strcmp(scheme, "http://") != 0)
        line.Refuse("only http:// URLs can be fetched: " + url);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        line.Refuse("no folder " + folder);

    SocketStartup();
    CVoraCliModel model(0, 4, 0);
    // Every answer of the model is one piece to write: answers of 256 KiB rather than the default 64 KiB hand a
    // quarter as many pieces from the receiving thread to the writing one.
    model.SetCoreBufSize(model.GetReqBufSize(), 256 << 10);
    char error[256] = {};
    if (!model.Startup(error, sizeof error)) {
        std::fprintf(stderr, "download: %s\n", pavlet::Utf8FromAnsi(error).c_str());
        return 1;
    }
    int status = 1;
    {
        Download download(&model, ranges);
        tagINETJOB job{};
        job.m_dwRetryMode = 1;
        job.m_dwMaxRetries = 10;
        std::snprintf(job.m_szUrl, sizeof job.m_szUrl, "%s", url.c_str());
        std::snprintf(job.m_szFolder, sizeof job.m_szFolder, "%s", folder.c_str());
        const std::string swap = EarlierSwapFile(url, folder);
        const bool resumed = !swap.empty() && download.InetDownloadFromSwap(swap.c_str());
        if (!resumed && !download.InetDownload(&job, 0)) line.Refuse("only http:// URLs can be fetched");
        const auto [kind, code] = download.Wait();
        std::fprintf(stderr, "\n");
        char text[512];
        download.GetInetErrorStr(kind, code, text, sizeof text);
        if (kind == kInetErrorKind && code == INET_ERR_SUCCESS) {
            status = 0;
        } else {
            std::fprintf(stderr, "download: %s\n", pavlet::Utf8FromAnsi(text).c_str());
        }
    }
    model.Shutdown(0);
    model.Clearup();
    SocketCleanup();
    return status;
}
