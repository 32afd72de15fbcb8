// The blocking sockets' completion port and its workers.

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/platform/ole_automation.h"
#include "pavlet/transfer/plex_sock.h"

namespace {
constexpr DWORD kClearupStepMilliseconds = 200;
}

CPlexSockModel::CPlexSockModel(unsigned long workers) : m_nWorkers(workers > kMaxWorkers ? kMaxWorkers : workers) {}

CPlexSockModel::~CPlexSockModel() {
    Clearup();
}

int CPlexSockModel::Startup() {
    if (m_hSockIOCP) {
        ReportVerify(__FILE__, __LINE__, "m_hSockIOCP==NULL");
        return 1;
    }
    // Without a worker no operation could ever complete, and every call would wait out its time for nothing.
    if (m_nWorkers == 0) return 0;
    m_hSockIOCP = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, m_nWorkers);
    if (!m_hSockIOCP) return 0;
    for (unsigned long i = 0; i < m_nWorkers; ++i) {
        tagWORKER& worker = m_aWorkers[i];
        worker.m_pModel = this;
        worker.m_hThread = nullptr;
        worker.m_idThread = 0;
        worker.m_bStop = 0;
        // Counted before the thread runs, so that a Clearup right after Startup waits for it.
        ++m_nRunning;
        worker.m_hThread =
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineSock, &worker, 0, &worker.m_idThread));
        if (!worker.m_hThread) {
            --m_nRunning;
            ReportVerify(__FILE__, __LINE__, "hThread!=NULL");
        }
    }
    return 1;
}

void CPlexSockModel::Clearup() {
    if (!m_hSockIOCP) return;
    if (m_nRunning > 0) {
        for (unsigned long i = 0; i < m_nWorkers; ++i) {
            m_aWorkers[i].m_bStop = 1;
            PostQueuedCompletionStatus(m_hSockIOCP, 0, 0, nullptr);
        }
        while (m_nRunning > 0) Sleep(kClearupStepMilliseconds);
    }
    for (tagWORKER& worker : m_aWorkers) {
        if (worker.m_hThread) CloseHandle(worker.m_hThread);
        worker.m_pModel = nullptr;
        worker.m_hThread = nullptr;
        worker.m_idThread = 0;
        worker.m_bStop = 0;
    }
    CloseHandle(m_hSockIOCP);
    m_hSockIOCP = nullptr;
}

unsigned WINAPI CPlexSockModel::RoutineSock(void* argument) {
    tagWORKER* worker = static_cast<tagWORKER*>(argument);
    const HANDLE port = worker->m_pModel->m_hSockIOCP;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!worker->m_bStop) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
        if (!overlapped) {
            if (ok || GetLastError() == static_cast<DWORD>(ERROR_ABANDONED_WAIT_0)) break;
            continue;
        }
        reinterpret_cast<CPlexSock*>(key)->HandleIocp(ok, bytes, overlapped);
    }
    CoUninitialize();
    --worker->m_pModel->m_nRunning;
    return 0;
}
