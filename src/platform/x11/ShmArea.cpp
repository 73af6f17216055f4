/*
 * Keeps one System V segment mapped twice, read-only here and writable in the X server, and
 * replaces it when a read needs more room. Any failure to make or attach it turns shared memory
 * off for good.
 */
#include "ShmArea.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

bool ShmArea::Ensure(size_t bytes)
{
    if (!FAvailable)
        return false;
    if (FAddr && FSize >= bytes)
        return true;
    // Growing keeps nothing: earlier Bits() pointers and the old segment id are invalid from here
    // on.
    Release();
    const size_t size = std::max(bytes, InitialShmBytes);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        FAvailable = false;
        return false;
    }
    void *addr = shmat(id, nullptr, SHM_RDONLY);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        FAvailable = false;
        return false;
    }
    const uint32_t seg = xcb_generate_id(FConn);
    // Waiting for the server's answer ensures that it has attached before the id is marked for
    // removal.
    xcb_generic_error_t *error =
        xcb_request_check(FConn, xcb_shm_attach_checked(FConn, seg, uint32_t(id), 0));
    // Marked for removal now: it goes away when both sides have detached,
    // also if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(addr);
        FAvailable = false;
        return false;
    }
    FSeg = seg;
    FAddr = static_cast<uchar *>(addr);
    FSize = size;
    return true;
}

void ShmArea::Release()
{
    if (!FAddr)
        return;
    xcb_shm_detach(FConn, FSeg);
    xcb_flush(FConn);
    shmdt(FAddr);
    FAddr = nullptr;
    FSize = 0;
}

}  // namespace platform
