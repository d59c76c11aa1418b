// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current band's log as the logger keeps it: the band file's records, their call signs for
// the duplicate check, and the last contact. The table changes only once the file has taken a
// change, so that the next contact's number is always the file's records + 1, only a
// correction writes over a record already there, and a kill takes the file's last record and
// never lengthens it.
#include <functional>
#include <string>
#include <vector>

#include "logfiles/log_files.h"

namespace vt {

class BandLog {
  public:
    explicit BandLog(const ContestDir& dir) : dir_(dir) {}

    const std::string& file_name() const { return file_; }
    // The band file to log into from now on; load() reads it.
    void select(const std::string& file_name) { file_ = file_name; }

    // Takes the band file's records: their call signs, their count and the last contact;
    // `each` sees every record as it is read (the loading's progress).
    void load(const BandFile& f,
              const std::function<void(int number, const ContactRecord&)>& each = {});
    // Takes the band file again when its count is not the one last taken (`always`: in any
    // case). A file that cannot be read leaves everything as it was.
    void follow(bool always = false);

    int records() const { return static_cast<int>(calls_.size()); }
    // The number the next contact gets, and the one shown at the call-sign prompt.
    int next_number() const { return records() + 1; }
    // The printed patterns hold four places: no contact past 9,999.
    bool full() const { return records() >= max_contacts; }
    // The last contact as loaded or logged; blank fields when there is none.
    const ContactRecord& last() const { return last_; }
    // The call-sign field of contact `number`, from 1.
    const std::string& call(int number) const { return calls_.at(number - 1); }
    // The first contact logged with exactly `call` (blank-filled to 8: K1AB is no duplicate
    // of K1ABC), other than contact `except`; 0 when there is none.
    int find(const std::string& call, int except = 0) const;

    // A new contact, written right after the file's last record, never over one; gives its
    // number. A file another program changed is read again first.
    int append(const ContactRecord& r);
    // A correction of contact `number`: the only write over a record already there.
    void correct(int number, const ContactRecord& r);
    // Takes the last contact off the end of the file; the one before becomes the last.
    void kill_last();

  private:
    const ContestDir& dir_;
    std::string file_;
    std::vector<std::string> calls_;  // contact n at n - 1
    ContactRecord last_;
};

}  // namespace vt
