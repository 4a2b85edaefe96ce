#include "recognition/side_pairing.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "shell/record_checks.h"
#include "shell/record_fields.h"

namespace recognition {
namespace {

using Kind = SideReading::Kind;

// How good a set of pairs is, compared in this order: more pairs; more
// signals that confirm them; backs nearer their fronts in scan order.
struct Score {
  int pairs = 0;
  int agreements = 0;
  long distance = 0;

  Score operator+(const Score& other) const {
    return {pairs + other.pairs, agreements + other.agreements, distance + other.distance};
  }
  bool operator<(const Score& other) const {
    return std::tuple(pairs, agreements, -distance) <
           std::tuple(other.pairs, other.agreements, -other.distance);
  }
};

struct Matching {
  Score score;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (front, back) picture indices
};

// The best matching that keeps the fronts' order and the backs' order (as
// given): each front is joined to at most one back and no pairs cross.
Matching monotone_matching(const std::vector<std::size_t>& fronts,
                           const std::vector<std::size_t>& backs,
                           const std::vector<SideReading>& readings) {
  const std::size_t a = fronts.size();
  const std::size_t m = backs.size();
  std::vector<std::vector<std::optional<Score>>> pair_score(a,
                                                            std::vector<std::optional<Score>>(m));
  for (std::size_t i = 0; i < a; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      const shell::SidesVerdict verdict =
          shell::compare_sides(readings[fronts[i]].fields, readings[backs[j]].fields);
      if (verdict.contradicted) continue;
      const long apart = static_cast<long>(backs[j]) - static_cast<long>(fronts[i]);
      pair_score[i][j] = Score{1, verdict.agreements, apart < 0 ? -apart : apart};
    }
  }
  // best[i][j]: the best score of the first i fronts against the first j backs.
  std::vector<std::vector<Score>> best(a + 1, std::vector<Score>(m + 1));
  for (std::size_t i = 1; i <= a; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      Score s = std::max(best[i - 1][j], best[i][j - 1]);
      if (pair_score[i - 1][j - 1]) s = std::max(s, best[i - 1][j - 1] + *pair_score[i - 1][j - 1]);
      best[i][j] = s;
    }
  }
  Matching matching;
  matching.score = best[a][m];
  for (std::size_t i = a, j = m; i > 0 && j > 0;) {
    const auto& joined = pair_score[i - 1][j - 1];
    if (joined && !(best[i][j] < best[i - 1][j - 1] + *joined) &&
        !(best[i - 1][j - 1] + *joined < best[i][j])) {
      matching.pairs.emplace_back(fronts[i - 1], backs[j - 1]);
      --i;
      --j;
    } else if (!(best[i][j] < best[i - 1][j]) && !(best[i - 1][j] < best[i][j])) {
      --i;
    } else {
      --j;
    }
  }
  return matching;
}

shell::IdCardRecord side_of(const shell::IdCardRecord& from, shell::CardSide side) {
  shell::IdCardRecord record;
  shell::copy_side(record, from, side);
  return record;
}

}  // namespace

std::vector<PairedRecord> pair_sides(const std::vector<SideReading>& readings) {
  std::vector<PairedRecord> records;
  const bool batch_read_backs = std::any_of(readings.begin(), readings.end(), [](const auto& r) {
    return r.kind == Kind::back || r.kind == Kind::page;
  });
  auto front_alone = [&](std::size_t picture) {
    PairedRecord half{{picture}, side_of(readings[picture].fields, shell::CardSide::front), false};
    half.record.no_back_in_batch = batch_read_backs;
    records.push_back(std::move(half));
  };
  auto back_alone = [&](std::size_t picture) {
    records.push_back({{picture}, side_of(readings[picture].fields, shell::CardSide::back), false});
  };

  // Pages first: both sides on one picture are one record, unless they
  // contradict each other (two people's cards on one copy).
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (readings[i].kind != Kind::page) continue;
    if (shell::compare_sides(readings[i].fields, readings[i].fields).contradicted) {
      front_alone(i);
      back_alone(i);
    } else {
      shell::IdCardRecord both = readings[i].fields;
      both.no_back_in_batch = false;
      records.push_back({{i}, both, true});
    }
  }

  // The loose sides in scan order, cut into runs of fronts followed by their
  // backs: a back never belongs to a front scanned after it.
  std::vector<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> runs;
  bool last_was_back = true;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Kind kind = readings[i].kind;
    if (kind != Kind::front && kind != Kind::back) continue;
    if (kind == Kind::front && last_was_back) runs.emplace_back();
    if (runs.empty()) runs.emplace_back();
    (kind == Kind::front ? runs.back().first : runs.back().second).push_back(i);
    last_was_back = kind == Kind::back;
  }

  for (const auto& [fronts, backs] : runs) {
    const Matching same = monotone_matching(fronts, backs, readings);
    const std::vector<std::size_t> reversed_backs(backs.rbegin(), backs.rend());
    const Matching turned = monotone_matching(fronts, reversed_backs, readings);
    // A turned-over stack only where the cards say so: the same order wins
    // every tie.
    const bool turned_better = std::tuple(same.score.pairs, same.score.agreements) <
                               std::tuple(turned.score.pairs, turned.score.agreements);
    const Matching& chosen = turned_better ? turned : same;
    std::vector<bool> paired(readings.size(), false);
    for (const auto& [front, back] : chosen.pairs) {
      shell::IdCardRecord both = side_of(readings[front].fields, shell::CardSide::front);
      shell::copy_side(both, readings[back].fields, shell::CardSide::back);
      records.push_back({{front, back}, both, true});
      paired[front] = paired[back] = true;
    }
    for (std::size_t front : fronts)
      if (!paired[front]) front_alone(front);
    for (std::size_t back : backs)
      if (!paired[back]) back_alone(back);
  }

  std::stable_sort(records.begin(), records.end(), [](const auto& x, const auto& y) {
    return x.pictures.front() < y.pictures.front();
  });
  return records;
}

}  // namespace recognition
