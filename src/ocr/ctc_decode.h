// The text of a CTC line recogniser's output: per time step one score for
// each class, class 0 the blank, then the dictionary's entries in order,
// then the space.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace qa {

// The dictionary's entries (UTF-8), one a line; a last line without a line
// break counts, an empty last line after the final break does not. False
// when the file cannot be read.
bool ReadRecogniserDictionary(const std::string& path, std::vector<std::string>& entries);

// Greedy decoding of `steps` x `classes` scores (row by row): the best class
// of each step, runs of the same class merged, blanks dropped. Class k in 1
// to the dictionary's size is its entry k - 1, the class after them a space;
// a class beyond that is dropped, never read past the dictionary.
std::string DecodeGreedy(std::span<const float> scores, std::size_t steps, std::size_t classes,
                         const std::vector<std::string>& dictionary);

}  // namespace qa
