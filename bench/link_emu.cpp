// A wide-area link between this network namespace and another: two TUN devices, NEAR here
// and FAR inside the namespace, joined by a queue per direction that sends at most RATE bits
// per second, holds each packet for half the round trip, and drops what finds the queue full
// (a router's tail drop). It stands in for netem on kernels without it. The devices pass
// the kernel's large segments whole, so the loop handles few packets even at a gigabit; the
// rate counts every byte of them.
// Usage: link_emu NEAR FAR /run/netns/NAME RATE_MBIT RTT_MS   (prints READY, runs until killed)
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace {
constexpr int kVnetHeader = 10;  // struct virtio_net_hdr, before every packet

int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int OpenTun(const char* name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  request.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
  if (ioctl(fd, TUNSETIFF, &request) != 0) return -1;
  if (ioctl(fd, TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6) != 0) return -1;
  return fd;
}

volatile sig_atomic_t Stopped = 0;

struct TPacket {
  int64_t Due;
  std::vector<char> Bytes;
};

// One direction of the link.
struct TLane {
  int From = -1, To = -1;
  std::deque<TPacket> Queue;
  int64_t LinkFree = 0;  // when the last queued packet has left the sender
  int64_t Dropped = 0;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: link_emu NEAR FAR NETNS_PATH RATE_MBIT RTT_MS\n");
    return 2;
  }
  const double bitsPerSecond = std::atof(argv[4]) * 1e6;
  const int64_t oneWay = int64_t(std::atof(argv[5]) * 1e6 / 2);
  // A router's buffer of one bandwidth-delay product.
  const auto limit =
      std::max<int64_t>(int64_t(bitsPerSecond / 8 * std::atof(argv[5]) / 1000), 256 * 1024);
  prctl(PR_SET_TIMERSLACK, 1UL);

  const int near = OpenTun(argv[1]);
  const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  const int other = open(argv[3], O_RDONLY | O_CLOEXEC);
  if (near < 0 || home < 0 || other < 0 || setns(other, CLONE_NEWNET) != 0) {
    std::perror("link_emu");
    return 1;
  }
  const int far = OpenTun(argv[2]);
  if (far < 0 || setns(home, CLONE_NEWNET) != 0) {
    std::perror("link_emu");
    return 1;
  }
  signal(SIGTERM, [](int) { Stopped = 1; });
  std::printf("READY\n");
  std::fflush(stdout);

  TLane lanes[2];
  lanes[0].From = near, lanes[0].To = far;
  lanes[1].From = far, lanes[1].To = near;
  std::vector<char> buffer(kVnetHeader + 65536 + 256);
  while (!Stopped) {
    int64_t now = Now();
    int64_t next = now + 1000000000;
    for (TLane& lane : lanes) {
      while (!lane.Queue.empty() && lane.Queue.front().Due <= now) {
        const std::vector<char>& bytes = lane.Queue.front().Bytes;
        // A write that the receiving side refuses (a device not up yet, a full queue) is a
        // packet lost on the way, as on a real link.
        if (write(lane.To, bytes.data(), bytes.size()) < 0) ++lane.Dropped;
        lane.Queue.pop_front();
      }
      if (!lane.Queue.empty()) next = std::min(next, lane.Queue.front().Due);
    }
    pollfd fds[2] = {{near, POLLIN, 0}, {far, POLLIN, 0}};
    const int64_t wait = std::max<int64_t>(next - now, 0);
    const timespec timeout{time_t(wait / 1000000000), long(wait % 1000000000)};
    if (ppoll(fds, 2, &timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      std::perror("link_emu: ppoll");
      return 1;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      TLane& lane = lanes[i];
      for (int n = 0; n < 64; ++n) {
        const ssize_t got = read(lane.From, buffer.data(), buffer.size());
        if (got < 0) break;
        const int64_t size = got - kVnetHeader;
        if (size <= 0) continue;
        now = Now();
        // What waits to be sent: the bytes not yet on the wire.
        const double backlog =
            double(std::max<int64_t>(lane.LinkFree - now, 0)) * bitsPerSecond / 8e9;
        if (backlog + double(size) > double(limit)) {
          ++lane.Dropped;
          continue;
        }
        lane.LinkFree = std::max(lane.LinkFree, now) + int64_t(double(size) * 8e9 / bitsPerSecond);
        lane.Queue.push_back(
            {lane.LinkFree + oneWay, std::vector<char>(buffer.data(), buffer.data() + got)});
      }
    }
  }
  // What the link lost, so that a slow transfer can be told from a lossy one.
  std::fprintf(stderr, "link_emu: dropped %lld packets out, %lld back\n",
               static_cast<long long>(lanes[0].Dropped), static_cast<long long>(lanes[1].Dropped));
  return 0;
}
