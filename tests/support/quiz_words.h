// The words generated quiz cards are made of: pieces that questions are
// strung together from, and options, over the subjects a show asks about
// (history, geography, science, literature, sports, daily life), with names,
// places, years and numbers, Latin and mixed words and Chinese punctuation.
// Fixed lists, so a seeded card maker gives the same cards on every run.
#pragma once

#include <QStringList>

namespace qa::test {

const QStringList& QuizQuestionPieces();
const QStringList& QuizOptions();

// Pieces and options with the marks and mixed text that readers get wrong
// most: ℃, the middle dot of foreign names, 《》, “”, Latin words and numbers.
const QStringList& QuizMarkedPieces();
const QStringList& QuizMarkedOptions();

}  // namespace qa::test
