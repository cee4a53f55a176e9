{ A host in Pascal on the unit Tamsel: it walks a script through the C
  surface's walker, fills a placeholder, meets failures as statuses, calls
  routines of the library itself with the boundary's records (a variant by
  value, a script file of its own with a refill written here), and checks
  that it leaves no block of the memory manager behind.  It prints what it
  sees; pascal_test.sh compares that with host.expected. }
program host;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses
  Tamsel;

var
  Failures: Integer = 0;

procedure Check(Ok: Boolean; const What: string);
begin
  if not Ok then
  begin
    WriteLn('FAILED: ', What);
    Inc(Failures);
  end;
end;

procedure Must(Status: TTamselStatus; const What: string);
begin
  if Status <> TAMSEL_OK then
  begin
    WriteLn('FAILED: ', What, ': status ', Status, ' ', TamselLastMessage);
    Halt(1);
  end;
end;

{ Bytes as they would be written in a script: controls as #code. }
function Shown(const S: AnsiString): AnsiString;
var
  I: Integer;
  Code: string;
begin
  Result := '';
  for I := 1 to Length(S) do
    if (S[I] < ' ') or (S[I] > '~') then
    begin
      Str(Ord(S[I]), Code);
      Result := Result + '#' + AnsiString(Code);
    end
    else
      Result := Result + S[I];
end;

{ ---- The walk ------------------------------------------------------------ }

const
  Script: AnsiString =
    'define "<CR>" | #0D' + #10 +
    'define "<DEV>" | "7"' + #10 +
    '; a comment' + #10 +
    'initdev "ATS<DEV>" + "<CR>"' + #10 +
    'settimeout "AT#TO=%nn%<CR>"' + #10 +
    'setnr "%$%x..2$-%0%"' + #10 +
    'undefine "<DEV>"' + #10 +
    'profw "ATS<DEV>"' + #10 +
    'not a statement' + #10;

procedure Walk;
var
  Special, System, Dynamic: TTamselTable;
  F: PTamselScriptFile;
  W: PTamselWalker;
  Kind, Keyword: Int32;
  Line: UInt32;
  Command: PAnsiChar;
  Len: NativeUInt;
  Status: TTamselStatus;
  S, Stored: AnsiString;
  Cmd, Filled: TTamselText;
  Value: TTamselVariant;
  Count: NativeUInt;
begin
  Special := nil;
  System := nil;
  Dynamic := nil;
  Stored := '';
  Must(tamsel_script_open_memory(PAnsiChar(Script), Length(Script), TAMSEL_LINE_ENDS_LF, 0, F), 'open_memory');
  Must(tamsel_walker_open(F, Special, System, Dynamic, W), 'walker_open');
  repeat
    Status := tamsel_walker_next(W, Kind, Line, Keyword, Command, Len);
    SetString(S, Command, Len);
    if Status <> TAMSEL_OK then
      WriteLn('line ', Line, ': status ', Status, ': ', TamselLastMessage)
    else
      case Kind of
        TAMSEL_STATEMENT_DEFINE: WriteLn('line ', Line, ': define');
        TAMSEL_STATEMENT_UNDEFINE: WriteLn('line ', Line, ': undefine');
        TAMSEL_STATEMENT_KEYWORD:
          begin
            WriteLn('line ', Line, ': keyword ', Keyword, ' ', Shown(S));
            if Keyword = TAMSEL_KEYWORD_SETTIMEOUT then
              Stored := S;
          end;
        TAMSEL_STATEMENT_OTHER: WriteLn('line ', Line, ': other ', Shown(S));
      end;
  until (Status = TAMSEL_OK) and (Kind = TAMSEL_STATEMENT_END);
  Must(tamsel_table_count(Dynamic, Count), 'table_count');
  WriteLn('dynamic macros left: ', Count);
  Must(tamsel_walker_close(W), 'walker_close');
  Check(W = nil, 'walker_close sets the variable to nil');
  Must(tamsel_script_close(F), 'script_close');

  { The stored command's placeholder, filled with a number. }
  Must(TamselMakeText(Stored, Cmd), 'make command');
  Filled := nil;
  FillChar(Value, SizeOf(Value), 0);
  Value.tag := TAMSEL_VT_I4;
  Value.payload.i4 := 7;
  Must(tamsel_find_sys_macro(Filled, TAMSEL_PLACEHOLDER_NUMBER, Cmd, @Value), 'find_sys_macro');
  WriteLn('filled ', Shown(TamselString(Filled)));

  { An Empty value fills nothing: a status, and the output as it was. }
  Value.tag := TAMSEL_VT_EMPTY;
  Status := tamsel_find_sys_macro(Filled, TAMSEL_PLACEHOLDER_NUMBER, Cmd, @Value);
  S := TamselLastMessage; { before TamselString, which is a call of the surface too }
  WriteLn('empty value: status ', Status, ': ', S, '; output ', Shown(TamselString(Filled)));

  Must(tamsel_text_release(Filled), 'release filled');
  Must(tamsel_text_release(Cmd), 'release command');
  Check(Cmd = nil, 'text_release sets the variable to nil');
  Must(tamsel_table_release(Dynamic), 'release dynamic');
  Must(tamsel_table_release(Special), 'release special');
end;

{ ---- The walk in batches, with the standard system table ---------------------- }

const
  BatchScript: AnsiString =
    'define "%nn%" | "05"' + #10 +
    'settimeout "TO=%nn%<HOST>"' + #10 +
    'setnr "%$%x..2$-%0%"' + #10 +
    'profr   "R" "S"' + #10 +
    'another line' + #10;

procedure WalkBatches;
var
  Special, System, Dynamic: TTamselTable;
  F: PTamselScriptFile;
  W: PTamselWalker;
  Batch: array[0..2] of TTamselStatement;
  Names: array[0..0] of PAnsiChar;
  Count, I: NativeUInt;
  Status: TTamselStatus;
  TextS, RestS: AnsiString;
  Ended: Boolean;
begin
  Special := nil;
  System := nil;
  Dynamic := nil;
  Names[0] := '<HOST>';
  Must(tamsel_table_standard_system(System, @Names[0], nil, 1), 'standard_system');
  Must(tamsel_table_count(System, Count), 'count system');
  WriteLn('standard system table: ', Count, ' entries');
  Must(tamsel_script_open_memory(PAnsiChar(BatchScript), Length(BatchScript), TAMSEL_LINE_ENDS_LF, 0, F),
    'open batch script');
  Must(tamsel_walker_open(F, Special, System, Dynamic, W), 'walker_open');
  Ended := False;
  repeat
    Status := tamsel_walker_next_batch(W, @Batch[0], Length(Batch), Count);
    if Count = 0 then
      Must(Status, 'next_batch');
    for I := 0 to Count - 1 do
    begin
      SetString(TextS, Batch[I].text, Batch[I].text_length);
      SetString(RestS, Batch[I].rest, Batch[I].rest_length);
      WriteLn('batch of ', Count, ': line ', Batch[I].line, ' kind ', Batch[I].kind, ' keyword ', Batch[I].keyword,
        ' status ', Batch[I].status, ' column ', Batch[I].column, ' text ', Shown(TextS), ' rest ', Shown(RestS));
      Ended := (Batch[I].kind = TAMSEL_STATEMENT_END) and (Batch[I].status = TAMSEL_OK);
    end;
    if Status <> TAMSEL_OK then
      WriteLn('the batch ends at a failure: ', TamselLastMessage);
  until Ended;
  Must(tamsel_table_count(Dynamic, Count), 'count dynamic');
  WriteLn('dynamic macros: ', Count, ' ("%nn%" is a system name)');
  Must(tamsel_walker_close(W), 'walker_close');
  Must(tamsel_script_close(F), 'script_close');
  Must(tamsel_table_release(System), 'release system');
  Must(tamsel_table_release(Dynamic), 'release dynamic');
  Must(tamsel_table_release(Special), 'release special');
end;

{ ---- Failures of the C surface as statuses --------------------------------- }

procedure Failures_;
var
  F: PTamselScriptFile;
  T: TTamselText;
  Table: TTamselTable;
  Status: TTamselStatus;
begin
  F := nil;
  Status := tamsel_script_open('no such folder/no such script.tsl', TAMSEL_LINE_ENDS_CRLF, F);
  WriteLn('open missing: status ', Status, ' code ', tamsel_last_io_code, ': ', TamselLastMessage);
  Check(F = nil, 'a failed open leaves the variable');

  { A read that fails in the middle of a script: the refill's code. }
  Must(tamsel_script_open_memory('initdev "AT"'#10, 13, TAMSEL_LINE_ENDS_LF, 5, F), 'open failing');
  T := nil;
  Must(tamsel_line_read(T, F), 'first line');
  WriteLn('read: ', TamselString(T));
  Status := tamsel_line_read(T, F);
  WriteLn('read past the end: status ', Status, ' code ', tamsel_last_io_code, ': ', TamselLastMessage);
  Must(tamsel_text_release(T), 'release line');
  Must(tamsel_script_close(F), 'close failing');

  { Bad input to the surface itself. }
  Status := tamsel_symb(T, 300, 1);
  WriteLn('symb 300: status ', Status);
  Table := TTamselTable(Pointer(@Status)); { not a table of the memory manager }
  Status := tamsel_table_append(Table, 'a', 1, 'b', 1);
  WriteLn('foreign table: status ', Status);
end;

{ ---- The library's routines called directly -------------------------------- }

{ A script file of this host's own: the record filled here, its refill a
  Pascal function that hands out the lines of a string in pieces of 5 bytes. }
var
  OwnSource: AnsiString;
  OwnOffset: Integer;

function OwnRefill(AFile: PTamselScriptFile): Int32;
  {$IF DEFINED(MSWINDOWS) AND (DEFINED(CPU386) OR DEFINED(CPUX86))}stdcall{$ELSE}cdecl{$IFEND};
var
  Piece: Integer;
begin
  Piece := Length(OwnSource) - OwnOffset;
  if Piece > 5 then
    Piece := 5;
  AFile^.buffer := PAnsiChar(OwnSource) + OwnOffset;
  AFile^.pos := 0;
  AFile^.&end := Piece;
  if Piece = 0 then
    AFile^.at_end := 1;
  Inc(OwnOffset, Piece);
  Result := 0;
end;

procedure Direct;
var
  F: TTamselScriptFile;
  Line, Value, Out_, Name: TTamselText;
  Special, System, Dynamic: TTamselTable;
  Keyword: Byte;
  V: TTamselVariant;
  Index: SmallInt;
  Sv: ShortString;
  Header: PTamselBlockHeader;
begin
  OwnSource := 'define "<X>" | "42"' + #13#10 + ';' + #10 + '  firstinit "A<X>" + #21 "rest"' + #10;
  OwnOffset := 0;
  FillChar(F, SizeOf(F), 0);
  F.mode := TAMSEL_FILE_INPUT;
  F.refill := OwnRefill;

  Line := nil;
  Value := nil;
  Out_ := nil;
  Special := nil;
  System := nil;
  Dynamic := nil;
  LineRead(Line, @F);
  WriteLn('LineRead: ', TamselString(Line), ' (lines read ', F.lines_read, ')');
  Keyword := ApplCommand(Line);
  WriteLn('ApplCommand: ', Keyword, ' rest ', TamselString(Line));
  AddDynamicMacros(Line, Dynamic, Special, System, @F);
  LineRead(Line, @F);
  WriteLn('LineRead: ', TamselString(Line), ' (lines read ', F.lines_read, ')');
  DeleteSpacing(Line);
  Keyword := Identifer(Line);
  GetStrValue(Value, Line, @F);
  ProcessMacros(Out_, Value, Special, System, Dynamic);
  WriteLn('Identifer: ', Keyword, ' value ', Shown(TamselString(Out_)), ' rest ', TamselString(Line));
  Must(TamselMakeText('<X>', Name), 'make name');
  Index := FindMacroInStack(Name, Dynamic);
  WriteLn('FindMacroInStack: ', Index);
  LineRead(Line, @F);
  WriteLn('LineRead at the end: ', Shown(TamselString(Line)), ' at_end ', F.at_end);

  { The text's header as the boundary lays it out: length at -4, count at -8. }
  Header := PTamselBlockHeader(Pointer(Name - SizeOf(TTamselBlockHeader)));
  WriteLn('header of <X>: refcount ', Header^.refcount, ' length ', Header^.length);

  { Variants passed by value: an integer, a real rounded half to even, a text. }
  Symb(Value, '-', 3);
  WriteLn('Symb: ', TamselString(Value));
  Must(tamsel_text_release(Line), 'release line');
  Must(TamselMakeText('T=%nn%;', Line), 'make placeholder');
  FillChar(V, SizeOf(V), 0);
  V.tag := TAMSEL_VT_I4;
  V.payload.i4 := 123;
  FindSysMacro(Out_, TAMSEL_PLACEHOLDER_NUMBER, Line, V);
  WriteLn('FindSysMacro I4 123: ', TamselString(Out_));
  V.tag := TAMSEL_VT_R8;
  V.payload.r8 := 2.5;
  FindSysMacro(Out_, TAMSEL_PLACEHOLDER_NUMBER, Line, V);
  WriteLn('FindSysMacro R8 2.5: ', TamselString(Out_));
  Must(tamsel_text_release(Line), 'release line');
  Must(TamselMakeText('L=%@b1,b2,b3,b4,b5,b6,b7,b8%.', Line), 'make list');
  V.tag := TAMSEL_VT_TEXT;
  V.payload.text := Name;
  FindSysMacro(Out_, TAMSEL_PLACEHOLDER_LIST_B, Line, V);
  WriteLn('FindSysMacro text: ', TamselString(Out_));

  Sv := 'fF';
  WriteLn('HexToInt fF: ', HexToInt(@Sv));

  Must(tamsel_text_release(Name), 'release name');
  Must(tamsel_text_release(Line), 'release line');
  Must(tamsel_text_release(Value), 'release value');
  Must(tamsel_text_release(Out_), 'release out');
  Must(tamsel_table_release(Dynamic), 'release dynamic');
end;

{ ---- A placeholder filled in one call ------------------------------------------ }

{ Each one-call fill against the fill with a variant built by hand: the same
  status and output (and message), printed for host.expected. }
type
  TFillHow = (fhInt, fhReal, fhText, fhList);
  TFillCase = record
    How: TFillHow;
    Kind: Int32;
    I: Int32;
    R: Double;
    T: AnsiString; { a text value; a list's items joined by '|' }
    Cmd: AnsiString;
  end;

const
  NumberCmd = 'AT%nn%X';
  ListB = '(%@b1,b2,b3,b4,b5,b6,b7,b8%)';
  FillCases: array[0..13] of TFillCase = (
    (How: fhInt; Kind: 0; I: 7; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 0; I: -3; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 0; I: 2147483647; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 0; I: -2147483648; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 3; I: 7; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 256; I: 7; R: 0; T: ''; Cmd: NumberCmd),
    (How: fhInt; Kind: 1; I: 5; R: 0; T: ''; Cmd: 'x' + ListB),
    (How: fhReal; Kind: 0; I: 0; R: 9.4; T: ''; Cmd: NumberCmd),
    (How: fhReal; Kind: 0; I: 0; R: 2.5; T: ''; Cmd: NumberCmd),
    (How: fhText; Kind: 0; I: 0; R: 0; T: 'abc'; Cmd: NumberCmd),
    (How: fhText; Kind: 0; I: 0; R: 0; T: '12'; Cmd: NumberCmd),
    (How: fhText; Kind: 1; I: 0; R: 0; T: 'a'#0'b'; Cmd: ListB),
    (How: fhList; Kind: 1; I: 0; R: 0; T: 'a|b|c'; Cmd: ListB),
    (How: fhList; Kind: 0; I: 0; R: 0; T: 'a|b'; Cmd: NumberCmd));

procedure FillsInOneCall;
var
  C: Integer;
  CmdText, One, Five, ValueText: TTamselText;
  Number: string;
  Value: TTamselVariant;
  StatusOne, StatusFive: TTamselStatus;
  MessageOne, MessageFive, Joined, Part: AnsiString;
  Items: array[0..7] of PAnsiChar;
  Lengths: array[0..7] of NativeUInt;
  Parts: array[0..7] of AnsiString;
  N, P, J: Integer;
begin
  for C := 0 to High(FillCases) do
    with FillCases[C] do
    begin
      Must(TamselMakeText(Cmd, CmdText), 'make command');
      Must(TamselMakeText('before', One), 'make output');
      Must(TamselMakeText('before', Five), 'make output');
      N := 0;
      if How = fhList then
      begin
        Part := '';
        for P := 1 to Length(T) + 1 do
          if (P > Length(T)) or (T[P] = '|') then
          begin
            Parts[N] := Part;
            Inc(N);
            Part := '';
          end
          else
            Part := Part + T[P];
        for J := 0 to N - 1 do
        begin
          Items[J] := PAnsiChar(Parts[J]);
          Lengths[J] := Length(Parts[J]);
        end;
      end;
      case How of
        fhInt: StatusOne := tamsel_fill_int(One, Kind, CmdText, I);
        fhReal: StatusOne := tamsel_fill_real(One, Kind, CmdText, R);
        fhText: StatusOne := tamsel_fill_text(One, Kind, CmdText, PAnsiChar(T), Length(T));
        fhList: StatusOne := tamsel_fill_list(One, Kind, CmdText, @Items[0], @Lengths[0], N);
      end;
      MessageOne := TamselLastMessage;
      { The same by hand: the variant, a text for a text value, the fill. }
      FillChar(Value, SizeOf(Value), 0);
      ValueText := nil;
      case How of
        fhInt: begin Value.tag := TAMSEL_VT_I4; Value.payload.i4 := I; end;
        fhReal: begin Value.tag := TAMSEL_VT_R8; Value.payload.r8 := R; end;
        fhText, fhList:
          begin
            Joined := T;
            if How = fhList then
            begin
              Joined := '';
              for J := 0 to N - 1 do
                if J = 0 then Joined := Parts[J] else Joined := Joined + ',' + Parts[J];
            end;
            Must(TamselMakeText(Joined, ValueText), 'make value');
            Value.tag := TAMSEL_VT_TEXT;
            Value.payload.text := ValueText;
          end;
      end;
      if (How = fhList) and (Kind <> TAMSEL_PLACEHOLDER_LIST_B) and (Kind <> TAMSEL_PLACEHOLDER_LIST_P) then
      begin
        StatusFive := TAMSEL_E_INVALID_ARGUMENT; { a list fills a list placeholder only }
        MessageFive := MessageOne;
      end
      else
      begin
        StatusFive := tamsel_find_sys_macro(Five, Kind, CmdText, @Value);
        MessageFive := TamselLastMessage;
      end;
      Str(C, Number);
      Check((StatusOne = StatusFive) and (TamselString(One) = TamselString(Five)) and
        ((StatusOne = TAMSEL_E_INVALID_ARGUMENT) or (MessageOne = MessageFive)),
        'one-call fill ' + Number + ' as by hand');
      WriteLn('fill ', C, ': status ', StatusOne, ' ', Shown(TamselString(One)), ' ', MessageOne);
      Must(tamsel_text_release(ValueText), 'release value');
      Must(tamsel_text_release(One), 'release output');
      Must(tamsel_text_release(Five), 'release output');
      Must(tamsel_text_release(CmdText), 'release command');
    end;
end;

var
  LiveBefore: Int64;

begin
  LiveBefore := TamselMMLiveBlocks;
  Walk;
  WalkBatches;
  Failures_;
  Direct;
  FillsInOneCall;
  Check(TamselMMLiveBlocks = LiveBefore, 'every block given back');
  if Failures <> 0 then
    Halt(1);
end.
