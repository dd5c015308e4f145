// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The identifiers of the window's controls and commands. They stand where
// other toolkits give object names: a test or an accessibility tool finds a
// control by its identifier (GetDlgItem), and each name below is the one the
// control has in every window of the program.

enum TControlId : int {
    // Upper area.
    IdShellTree1 = 100,
    IdLabel1, // the selected folder's path
    IdSearchState,
    IdCancelSearch,
    IdLvWaves,
    IdCbxSubDirs,
    // Acid Properties.
    IdGroupBox1 = 120,
    IdRb1,
    IdRb2,
    IdLblNumBeats,
    IdSpinBeats,
    IdSpinBeatsArrows,
    IdLblNote,
    IdCbRootNote,
    IdRb3,
    IdCbTempo,
    IdSpinTempo,
    IdSpinTempoArrows,
    // From Each File.
    IdGroupBox2 = 140,
    IdLblBeatsFrom,
    IdRbBeatsSame,
    IdRbBeatsFromLength,
    IdSpinCountTempo,
    IdSpinCountTempoArrows,
    IdLblCountBpm,
    IdCbCountTempoFromName,
    IdCbNoteFromName,
    IdCbTempoFromName,
    IdCbKeepExisting,
    // Output, link and Go!.
    IdReOutputTxt = 160,
    IdURLlabel,
    IdBtnGo,
    // The progress box.
    IdProgressLabel = 180,
    IdProgressBar,
    // The question's answers (Cancel is IDCANCEL).
    IdAnswerStamp = 190,
    IdAnswerOnlyWithout,
    // The about box.
    IdAboutImage = 200,
    IdAboutLabel1,
    IdAboutLabel2,
    IdAboutPanel1,
    IdAboutLabel4,
    IdAboutURLLabel,
    IdAboutLabel3,
    IdAboutELabel,
    IdAboutShowCredits,
    IdAboutBevel1,
    IdAboutMemo1,
};

enum TCommandId : int {
    CmdExit = 1000,
    CmdUndoLastRun,
    CmdCancelRun,
    CmdViewList,
    CmdViewDetails,
    CmdSearchAgain,
    CmdStopSearch,
    CmdAbout,
    CmdEscape, // Cancel Run or Stop Search, whichever is enabled
    // The folder tree's menu, on the node it was opened on (else the selected one).
    CmdTreeOpen,
    CmdTreeCopyPath,
    CmdTreeRefresh,
};
