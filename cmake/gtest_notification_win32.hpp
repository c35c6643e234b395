// GoogleTest's one use of std::mutex on Windows is its Notification, which
// the win32 thread model's C++ runtime does not provide. This declares a
// stand-in over a Windows event (gtest_notification_win32.cpp); GoogleTest then
// skips its own definition. Read before GoogleTest in every test source of the
// Windows build (cmake/test_programs.cmake).
#pragma once
#ifdef __cplusplus

namespace testing {
namespace internal {

class Notification {
 public:
  Notification();
  ~Notification();
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify();
  void WaitForNotification();

 private:
  void* event_;
};

}  // namespace internal
}  // namespace testing
#endif
