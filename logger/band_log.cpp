// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/band_log.h"

#include "base/failure.h"

namespace vt {

void BandLog::load(const BandFile& f,
                   const std::function<void(int number, const ContactRecord&)>& each) {
    const int n = f.record_count();
    std::vector<std::string> calls;
    calls.reserve(static_cast<size_t>(n));
    ContactRecord last;
    for (int p = 1; p <= n; ++p) {
        ContactRecord r = f.read_record(p);
        calls.push_back(r.call);
        if (each) each(p, r);
        last = std::move(r);
    }
    // The count goes with the table it was read with: the next contact is the file's next.
    calls_ = std::move(calls);
    last_ = std::move(last);
}

void BandLog::follow(bool always) {
    try {
        BandFile f(dir_, file_);
        if (always || f.record_count() != records()) load(f);
    } catch (const Failure&) {
        // The count as last known stands; recording says what is wrong with the disk.
    }
}

int BandLog::find(const std::string& call, int except) const {
    for (int i = 1; i <= records(); ++i) {
        if (i != except && calls_[static_cast<size_t>(i - 1)] == call) return i;
    }
    return 0;
}

int BandLog::append(const ContactRecord& r) {
    int n = 0;
    bool in_step = true;
    {
        BandFile f(dir_, file_);
        in_step = f.record_count() == records();
        n = f.append_record(r);
    }
    // The contact is in the file: from here on nothing fails, or a retry would log it twice.
    if (!in_step) follow(true);
    calls_.resize(static_cast<size_t>(n));
    calls_[static_cast<size_t>(n - 1)] = r.call;
    last_ = r;
    return n;
}

void BandLog::correct(int number, const ContactRecord& r) {
    BandFile out(dir_, file_);
    out.write_record(number, r);
    calls_.at(static_cast<size_t>(number - 1)) = r.call;
}

void BandLog::kill_last() {
    if (records() < 1) return;
    const int keep = records() - 1;
    // The new last contact is read before the file is cut: once it is cut, nothing may fail,
    // or a retry would cut another.
    BandFile f(dir_, file_);
    const ContactRecord before = keep > 0 ? f.read_record(keep) : ContactRecord{};
    f.truncate_records(keep);
    calls_.resize(static_cast<size_t>(keep));
    last_ = before;
}

}  // namespace vt
