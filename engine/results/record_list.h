#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "results/link_record.h"

namespace tarvilon {

// A record read where it is kept: its texts point into the list's storage and stay valid
// only while the list is read (for the run's lists, while their lock is held).
struct RecordView {
    std::string_view site;
    std::string_view page;
    std::string_view link;
    LinkKind kind;
    std::optional<int> status;
    std::string_view error;
    std::string_view text;
    std::string_view redirected_to;
    int redirects;

    bool is_broken() const { return tarvilon::is_broken(status); }
    bool is_external() const { return kind == LinkKind::external; }
};

// A read-only view of one list of records, whatever way the list keeps them: its length and
// its records by position, in list order. It copies nothing and must not outlive the list.
class RecordList {
  public:
    // The record at `index` of the list behind `list`.
    using At = RecordView (*)(const void* list, std::size_t index);

    RecordList() = default;
    RecordList(const void* list, std::size_t size, At at) : _list(list), _size(size), _at(at) {}
    // Records built whole, as the report's checks and benchmark make them; not explicit, so
    // a vector stands wherever a list is read. A temporary vector would leave it dangling.
    RecordList(const std::vector<LinkRecord>& records);
    RecordList(std::vector<LinkRecord>&&) = delete;

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    RecordView operator[](std::size_t index) const { return _at(_list, index); }

    class Iterator {
      public:
        Iterator(const RecordList* list, std::size_t index) : _list(list), _index(index) {}
        RecordView operator*() const { return (*_list)[_index]; }
        Iterator& operator++() {
            ++_index;
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a._index == b._index;
        }

      private:
        const RecordList* _list;
        std::size_t _index;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, _size}; }

  private:
    const void* _list = nullptr;
    std::size_t _size = 0;
    At _at = nullptr;
};

}  // namespace tarvilon
