#include "upgrade/jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace cnfconv::upgrade {
namespace {

// Folders under way, or done and waiting for their turn, per thread.
constexpr std::size_t kWindowPerJob = 4;

struct Slot {
  FolderItem item;
  FolderOutcome outcome;
  std::string told;
  bool done = false;
};

class Pool {
 public:
  Pool(const Task& task, unsigned jobs, const Describe& describe)
      : task_(task), describe_(describe), slots_(jobs * kWindowPerJob) {
    for (unsigned i = 0; i < jobs; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

  void give(std::size_t seq, FolderItem item) {
    {
      const std::lock_guard lock(mutex_);
      Slot& slot = slots_[seq % slots_.size()];
      slot = Slot{std::move(item), {}, {}, false};
      queue_.push_back(seq);
    }
    wanted_.notify_one();
  }

  // Waits for the folder `seq` and gives its slot: its name, outcome and
  // what is told of it.
  Slot take(std::size_t seq) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[seq % slots_.size()];
    finished_.wait(lock, [&slot] { return slot.done; });
    Slot out = std::move(slot);
    slot = Slot{};
    return out;
  }

 private:
  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) {
        return;
      }
      const std::size_t seq = queue_.front();
      queue_.pop_front();
      Slot& slot = slots_[seq % slots_.size()];
      std::unique_ptr<Folder> folder = std::move(slot.item.folder);
      const std::string name = slot.item.name;
      lock.unlock();
      FolderOutcome outcome = upgrade_folder(*folder, task_);
      folder.reset();  // its lock and descriptors go with the folder
      std::string told = describe_(name, outcome);
      lock.lock();
      slot.outcome = std::move(outcome);
      slot.told = std::move(told);
      slot.done = true;
      lock.unlock();
      finished_.notify_all();
    }
  }

  const Task& task_;
  const Describe& describe_;
  std::vector<Slot> slots_;
  std::deque<std::size_t> queue_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::condition_variable finished_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, const Describe& describe,
              const Emit& emit) {
  if (jobs <= 1) {
    while (std::optional<FolderItem> item = walk.next()) {
      const FolderOutcome outcome = upgrade_folder(*item->folder, task);
      item->folder.reset();
      emit(item->name, outcome, describe(item->name, outcome));
    }
    return;
  }
  Pool pool(task, jobs, describe);
  std::size_t given = 0;
  std::size_t emitted = 0;
  bool more = true;
  for (;;) {
    while (more && given - emitted < pool.capacity()) {
      std::optional<FolderItem> item = walk.next();
      if (!item) {
        more = false;
        break;
      }
      pool.give(given++, std::move(*item));
    }
    if (emitted == given) {
      return;
    }
    const Slot slot = pool.take(emitted++);
    emit(slot.item.name, slot.outcome, slot.told);
  }
}

}  // namespace cnfconv::upgrade
