// A program for the fault shim's own tests: a fixed sequence of file writes,
// truncations, syncs and a rename in the current directory, which holds a
// file "c" beforehand. Its numbered writes are the shim's write points.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>

int main() {
  const int a = open("a", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int c = open("c", O_WRONLY | O_APPEND | O_CLOEXEC);
  if (a < 0 || c < 0) return 1;
  if (write(a, "synced", 6) != 6 || fsync(a) != 0) return 2;                       // 1
  if (pwrite(a, "XX", 2, 0) != 2) return 3;                                        // 2
  const int b = open("b", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  struct iovec parts[] = {{const_cast<char*>("ne"), 2}, {const_cast<char*>("w"), 1}};
  if (b < 0 || writev(b, parts, 2) != 3 || close(b) != 0) return 4;                // 3
  if (ftruncate(a, 2) != 0) return 5;
  if (write(c, "tail", 4) != 4) return 6;                                          // 4
  if (rename("b", "d") != 0) return 7;
  if (pwrite(a, "end", 3, 10) != 3 || syncfs(c) != 0) return 8;                    // 5
  const std::string lost(600, 'L');  // across the end of the first sector
  if (pwrite(a, lost.data(), lost.size(), 0) != 600) return 9;                     // 6
  return 0;
}
