#pragma once
// Keeps paints from overlapping. A paint asked for while another one runs, on
// any thread, is not run beside it and does not wait for it: the running
// painter paints once more before it lets go, so the newest values always
// reach the screen even when the requests then stop.
#include <atomic>

class TPaintGuard {
public:
    template <typename Painter>
    void Run(Painter&& painter)
    {
        FPending.store(true);
        while (FPending.load()) {
            bool idle = false;
            if (!FPainting.compare_exchange_strong(idle, true)) return;  // the running painter takes it over
            FPending.store(false);
            try {
                painter();
            } catch (...) {
                FPainting.store(false);
                throw;
            }
            FPainting.store(false);
        }
    }

    bool Painting() const { return FPainting.load(); }

private:
    std::atomic<bool> FPainting{false};
    std::atomic<bool> FPending{false};
};
