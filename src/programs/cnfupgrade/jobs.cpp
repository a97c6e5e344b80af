#include "programs/cnfupgrade/jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace cnfconv::upgrade {
namespace {

// Folders a batch takes: enough that one wait for the medium serves many,
// few enough that what two batches hold open (a folder and its lock each,
// and a file or two for each thread at work) stays well within the
// descriptors the process may hold.
constexpr std::size_t kLargestBatch = 1024;
constexpr std::size_t kDescriptorsPerFolder = 4;
constexpr std::size_t kDescriptorsKept = 64;  // the standard streams, the walk's levels and more

// Threads that take the items of one piece of work at a time, this one
// among them.
class Workers {
 public:
  explicit Workers(unsigned count) {
    for (unsigned i = 1; i < count; ++i) {
      threads_.emplace_back([this] { serve(); });
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  // Calls work(i) for every i below count, on every thread, and returns
  // once each has returned.
  template <typename Work>
  void each(std::size_t count, const Work& work) {
    if (threads_.empty() || count <= 1) {
      for (std::size_t i = 0; i < count; ++i) {
        work(i);
      }
      return;
    }
    const std::function<void(std::size_t)> job = work;
    {
      const std::lock_guard lock(mutex_);
      job_ = &job;
      count_ = count;
      next_ = 0;
      busy_ = threads_.size();
      ++round_;
    }
    wanted_.notify_all();
    take_items(job, count);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void take_items(const std::function<void(std::size_t)>& job, std::size_t count) {
    for (std::size_t i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) {
      job(i);
    }
  }

  void serve() {
    std::size_t seen = 0;
    for (;;) {
      std::unique_lock lock(mutex_);
      wanted_.wait(lock, [&] { return closing_ || round_ != seen; });
      if (closing_) {
        return;
      }
      seen = round_;
      const std::function<void(std::size_t)>* job = job_;
      const std::size_t count = count_;
      lock.unlock();
      take_items(*job, count);
      lock.lock();
      if (--busy_ == 0) {
        finished_.notify_one();
      }
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::condition_variable finished_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t busy_ = 0;
  std::size_t round_ = 0;
  bool closing_ = false;
};

// Lets the waiting jobs go on, on the threads, after the syncs they wait
// for.
void go_on(Workers& workers, const std::vector<FolderUpgrade*>& waiting) {
  const std::map<std::uint64_t, Change> synced = sync_file_systems(waiting);
  workers.each(waiting.size(), [&](std::size_t k) { go_on_after(*waiting[k], synced); });
}

// A batch of the walk's folders under way, and what became of them once
// every job is done.
struct Batch {
  std::vector<FolderItem> items;
  std::vector<FolderUpgrade> upgrades;
  std::vector<FolderOutcome> outcomes;  // once done
  std::vector<std::size_t> busy;        // the folders to try again, waiting for their lock
  [[nodiscard]] bool done() const { return upgrades.empty(); }
};

void collect_waiting(std::deque<Batch>& flight, std::vector<FolderUpgrade*>& waiting) {
  waiting.clear();
  for (Batch& batch : flight) {
    for (FolderUpgrade& upgrade : batch.upgrades) {
      if (upgrade.waiting()) {
        waiting.push_back(&upgrade);
      }
    }
  }
}

// Once no job of the batch waits: what became of each, and every folder
// let go, with its lock, but those whose lock another process held.
void close_batch(Batch& batch) {
  for (std::size_t i = 0; i < batch.upgrades.size(); ++i) {
    batch.outcomes.push_back(batch.upgrades[i].outcome());
    if (batch.upgrades[i].busy()) {
      batch.busy.push_back(i);
    }
  }
  batch.upgrades.clear();  // the jobs' files go, then each folder with its lock
  for (std::size_t i = 0; i < batch.items.size(); ++i) {
    if (std::find(batch.busy.begin(), batch.busy.end(), i) == batch.busy.end()) {
      batch.items[i].folder.reset();
    }
  }
}

// The folders whose lock was held, one at a time, each waiting for it
// while this process holds no other.
void try_busy_again(Workers& workers, Batch& batch, const Task& task) {
  for (const std::size_t i : batch.busy) {
    FolderUpgrade one(*batch.items[i].folder, task);
    one.start(true);
    while (one.waiting()) {
      go_on(workers, {&one});
    }
    batch.outcomes[i] = one.outcome();
  }
  batch.busy.clear();
}

}  // namespace

// Two batches are under way at a time, so that one wait for the medium
// serves both: the last of the older batch and the first of the newer.  A
// folder whose lock another process holds is left until no batch holds a
// lock; then it is waited for on its own.
std::size_t batch_size(std::size_t open_files) {
  const std::size_t spare = open_files > kDescriptorsKept ? open_files - kDescriptorsKept : 0;
  return std::clamp<std::size_t>(spare / (2 * kDescriptorsPerFolder), 1, kLargestBatch);
}

void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, std::size_t batch,
              const Describe& describe, const Emit& emit) {
  Workers workers(std::max(jobs, 1U));
  std::deque<Batch> flight;
  std::vector<FolderUpgrade*> waiting;
  bool more = true;
  bool draining = false;
  for (;;) {
    if (more && !draining && flight.size() < 2) {
      Batch next;
      while (next.items.size() < batch) {
        std::optional<FolderItem> item = walk.next();
        if (!item) {
          more = false;
          break;
        }
        next.items.push_back(std::move(*item));
      }
      if (!next.items.empty()) {
        next.upgrades.reserve(next.items.size());
        for (FolderItem& item : next.items) {
          next.upgrades.emplace_back(*item.folder, task);
        }
        workers.each(next.upgrades.size(),
                     [&next](std::size_t i) { next.upgrades[i].start(false); });
        flight.push_back(std::move(next));
      }
    }
    if (flight.empty()) {
      return;
    }
    collect_waiting(flight, waiting);
    if (!waiting.empty()) {
      go_on(workers, waiting);
    }
    for (Batch& batch : flight) {
      if (!batch.done() &&
          std::none_of(batch.upgrades.begin(), batch.upgrades.end(),
                       [](const FolderUpgrade& upgrade) { return upgrade.waiting(); })) {
        close_batch(batch);
      }
    }
    while (!flight.empty() && flight.front().done()) {
      Batch& front = flight.front();
      if (!front.busy.empty()) {
        draining = std::any_of(flight.begin(), flight.end(),
                               [](const Batch& batch) { return !batch.done(); });
        if (draining) {
          break;
        }
        try_busy_again(workers, front, task);
      }
      std::vector<std::string> told(front.items.size());
      workers.each(told.size(), [&](std::size_t i) {
        told[i] = describe(front.items[i].name, front.outcomes[i]);
      });
      for (std::size_t i = 0; i < front.items.size(); ++i) {
        front.items[i].folder.reset();
        emit(front.items[i].name, front.outcomes[i], told[i]);
      }
      flight.pop_front();
      draining = false;
    }
  }
}

}  // namespace cnfconv::upgrade
