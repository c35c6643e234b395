/*
 * Does on Windows the file work that staged writes are built from: exclusive creation, writes and
 * copies at 64-bit offsets, flushing, renaming, hard links and file identity. Most calls return an
 * empty string on success and otherwise a reason in words, which callers put into their own
 * messages. Many of those that change the disk go through Step first, which can end the process at
 * a chosen one. A new file passes through CreateNew, WriteAt or CopyRange, FinishAt, FlushToDisk
 * and Replace, in that order.
 */
#include "disk/system.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace disk {

namespace {

std::string Reason(DWORD error) {
  char text[512] = {};
  // No arguments are given for inserts such as %1 in the system's text, so they have to be left
  // unexpanded.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  // The length is 0 when the system has no text for the number, so 12345 would then read "system
  // error 12345".
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

std::string Errno() { return std::strerror(errno); }

// 64-bit offsets throughout: archives pass 2 GiB.
bool Seek(std::FILE* file, std::uint64_t at) { return _fseeki64(file, static_cast<long long>(at), SEEK_SET) == 0; }

std::string ShortSource(std::uint64_t size, std::uint64_t end) {
  return "the source has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(end) + " to copy";
}

}  // namespace

void (*StepHook)(const char* step) = nullptr;

// Counts from 1, and only while the variable is set: with the value 3, the third call returns true
// and the others false. The hook runs first, whichever step was chosen.
bool Step(const char* step) {
  if (StepHook != nullptr) StepHook(step);
  static std::size_t count = 0;
  const char* at = std::getenv("KESTRUNE_TEST_KILL_AT");
  return at != nullptr && ++count == std::strtoull(at, nullptr, 10);
}

// Ends the process without destructors, exit handlers or a flush of stdio buffers, so the disk
// stays as the step found it.
void Die() { TerminateProcess(GetCurrentProcess(), 137); std::abort(); }

std::FILE* CreateNew(const std::string& path, std::string& why, bool& exists) {
  if (Step("create")) Die();
  // CREATE_NEW makes the check and the creation one operation: of two processes asking for the
  // same name, one gets the file and the other sees `exists` true.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    why = Reason(error);
    return nullptr;
  }
  exists = false;
  // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor, so
  // each failure closes only the outermost owner before deleting the new file.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    why = Errno();
    CloseHandle(handle);
    DeleteFileA(path.c_str());
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    why = Errno();
    _close(fd);
    DeleteFileA(path.c_str());
  }
  return file;
}

std::string FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return Errno();
  // At this point the bytes have left the stdio buffer but have not been forced to the disk;
  // FlushFileBuffers does that.
  if (Step("flush")) Die();
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return FlushFileBuffers(handle) ? "" : Reason(GetLastError());
}

std::string Replace(const std::string& from, const std::string& to) {
  if (Step("rename")) Die();
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? ""
             : Reason(GetLastError());
}

std::string Remove(const std::string& path) {
  if (Step("remove")) Die();
  if (DeleteFileA(path.c_str())) return "";
  const DWORD error = GetLastError();
  // A file that is already gone counts as removed, so cleanup can be repeated.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "" : Reason(error);
}

std::string Link(const std::string& from, const std::string& to) {
  if (Step("link")) Die();
  return CreateHardLinkA(to.c_str(), from.c_str(), nullptr) ? "" : Reason(GetLastError());
}

// MOVEFILE_WRITE_THROUGH has flushed each rename already.
std::string FlushFolder(const std::string&) {
  if (Step("flush folder")) Die();
  return "";
}

std::string MakeFolder(const std::string& path, bool& exists) {
  exists = false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return "";
  const DWORD error = GetLastError();
  // The reason is returned even when the name is taken; the caller looks at `exists` to tell that
  // case from a real failure.
  exists = error == ERROR_ALREADY_EXISTS;
  return Reason(error);
}

std::string IdentityOf(const std::string& path, Identity& identity) {
  // Asking for attributes only, with all sharing allowed, works beside other users of the file;
  // the backup flag lets a folder be opened too.
  const HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Reason(GetLastError());
  BY_HANDLE_FILE_INFORMATION about{};
  FILE_BASIC_INFO basic{};
  const bool known = GetFileInformationByHandle(handle, &about) &&
                     GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
  // Taken before CloseHandle, which may overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) return Reason(error);
  identity.device = about.dwVolumeSerialNumber;
  // Each half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and
  // low 5 give 4294967301.
  identity.inode = (std::uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
  identity.size = (std::uint64_t{about.nFileSizeHigh} << 32) | about.nFileSizeLow;
  // 100-nanosecond counts.
  identity.modified = basic.LastWriteTime.QuadPart * 100;
  identity.changed = basic.ChangeTime.QuadPart * 100;
  return "";
}

// Files here carry no permission bits of their own to keep.
std::string CopyMode(std::FILE*, const std::string&) { return ""; }

bool IsRunning(std::uint32_t process) {
  const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  // Being denied access means that the process exists. With a handle, a wait of zero time runs out
  // only while the process is still running.
  if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
}

// Reads errno as it is now, so it must be called straight after the failure.
std::string LastReason() { return Errno(); }

std::uint32_t ProcessNumber() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

std::string SizeOf(std::FILE* file, std::uint64_t& size) {
  const long long length = _filelengthi64(_fileno(file));
  if (length < 0) return Errno();
  size = static_cast<std::uint64_t>(length);
  return "";
}

std::string CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size) {
  std::uint64_t have = 0;
  if (std::string why = SizeOf(in, have); !why.empty()) return why;
  // Checked before anything is copied, so a short source leaves `out` untouched.
  if (have < from + size) return ShortSource(have, from + size);
  if (Step("copy")) Die();
  std::vector<char> buffer(1 << 20);
  if (!Seek(in, from) || !Seek(out, to)) return Errno();
  while (size > 0) {
    // `size` counts down what is left: 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB.
    const std::size_t want = static_cast<std::size_t>(size < buffer.size() ? size : buffer.size());
    if (std::fread(buffer.data(), 1, want, in) != want) {
      return std::ferror(in) ? Errno() : "the source ended during the copy";
    }
    if (std::fwrite(buffer.data(), 1, want, out) != want) return Errno();
    size -= want;
  }
  return "";
}

std::string WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes) {
  if (!Seek(out, to)) return Errno();
  if (Step("write")) {
    // A chosen kill here leaves a half-written file: of 9 bytes, 4 reach the system.
    std::fwrite(bytes.data(), 1, bytes.size() / 2, out);
    std::fflush(out);
    Die();
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? "" : Errno();
}

std::string FinishAt(std::FILE* out, std::uint64_t size) {
  // Written in order, the file already ends at `size`.
  if (Step("finish")) Die();
  if (std::fflush(out) != 0 || _fseeki64(out, 0, SEEK_END) != 0) return Errno();
  return static_cast<std::uint64_t>(_ftelli64(out)) == size ? "" : "the file does not end where it should";
}

}  // namespace disk
