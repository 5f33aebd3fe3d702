// The speakers of the text event scripts: a speaker's name and the characters whose mouths
// move while that speaker's voice plays. The build turns this file into Shift-JIS.
#define ひなた ひなた
