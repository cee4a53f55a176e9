{ The sizes and offsets of the boundary's records as the Pascal unit lays
  them out, in the lines layout.c prints for the C headers.  It also takes
  the address of every routine the unit declares, so that linking it checks
  each name against the libraries. }
program layout;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses
  Tamsel;

procedure Size(const Name: string; Bytes: NativeUInt);
begin
  WriteLn(Name, ' size ', Bytes);
end;

procedure At(const Name: string; Base, Field: Pointer);
begin
  WriteLn(Name, ' ', NativeUInt(Field) - NativeUInt(Base));
end;

var
  M: TTamselMacro;
  H: TTamselBlockHeader;
  F: TTamselScriptFile;
  V: TTamselVariant;
  S: TTamselStatement;
  Routines: array of Pointer;
  I: Integer;

begin
  Size('TamselText', SizeOf(TTamselText));
  Size('TamselTable', SizeOf(TTamselTable));
  Size('TamselMacro', SizeOf(TTamselMacro));
  At('TamselMacro.Name', @M, @M.Name);
  At('TamselMacro.Value', @M, @M.Value);
  Size('TamselBlockHeader', SizeOf(TTamselBlockHeader));
  At('TamselBlockHeader.refcount', @H, @H.refcount);
  At('TamselBlockHeader.length', @H, @H.length);
  Size('TamselScriptFile', SizeOf(TTamselScriptFile));
  At('TamselScriptFile.mode', @F, @F.mode);
  At('TamselScriptFile.crlf', @F, @F.crlf);
  At('TamselScriptFile.buffer', @F, @F.buffer);
  At('TamselScriptFile.pos', @F, @F.pos);
  At('TamselScriptFile.end', @F, @F.&end);
  At('TamselScriptFile.at_end', @F, @F.at_end);
  At('TamselScriptFile.last_error', @F, @F.last_error);
  At('TamselScriptFile.lines_read', @F, @F.lines_read);
  At('TamselScriptFile.refill', @F, @@F.refill);
  At('TamselScriptFile.source', @F, @F.source);
  At('TamselScriptFile.source_data', @F, @F.source_data);
  Size('TamselVariant', SizeOf(TTamselVariant));
  At('TamselVariant.tag', @V, @V.tag);
  At('TamselVariant.reserved1', @V, @V.reserved1);
  At('TamselVariant.reserved2', @V, @V.reserved2);
  At('TamselVariant.reserved3', @V, @V.reserved3);
  At('TamselVariant.payload', @V, @V.payload);
  At('TamselVariant.payload.i8', @V, @V.payload.i8);
  At('TamselVariant.payload.r8', @V, @V.payload.r8);
  At('TamselVariant.payload.text', @V, @V.payload.text);
  Size('TamselStatement', SizeOf(TTamselStatement));
  At('TamselStatement.status', @S, @S.status);
  At('TamselStatement.kind', @S, @S.kind);
  At('TamselStatement.line', @S, @S.line);
  At('TamselStatement.keyword', @S, @S.keyword);
  At('TamselStatement.column', @S, @S.column);
  At('TamselStatement.last_line', @S, @S.last_line);
  At('TamselStatement.text', @S, @S.text);
  At('TamselStatement.text_length', @S, @S.text_length);
  At('TamselStatement.rest', @S, @S.rest);
  At('TamselStatement.rest_length', @S, @S.rest_length);
  At('TamselStatement.defined', @S, @S.defined);
  At('TamselStatement.name', @S, @S.name);
  At('TamselStatement.name_length', @S, @S.name_length);
  Size('TamselStatus', SizeOf(TTamselStatus));
  Size('size_t', SizeOf(NativeUInt));
  Size('intptr_t', SizeOf(NativeInt));
  WriteLn('TAMSEL_MAX_TABLE ', TAMSEL_MAX_TABLE);
  WriteLn('TAMSEL_EXCEPTION_CODE ', UInt32(TAMSEL_EXCEPTION_CODE));
  WriteLn('TAMSEL_VT_TEXT ', TAMSEL_VT_TEXT);
  WriteLn('TAMSEL_E_UNKNOWN ', TAMSEL_E_UNKNOWN);
  WriteLn('TAMSEL_STATEMENT_OTHER ', TAMSEL_STATEMENT_OTHER);
  WriteLn('TAMSEL_HELD_WALKER ', TAMSEL_HELD_WALKER);
  WriteLn('TAMSEL_KEYWORD_SETNR ', TAMSEL_KEYWORD_SETNR);
  WriteLn('TAMSEL_MM_KIND_TABLE ', TAMSEL_MM_KIND_TABLE);

  { Every routine, so that the link resolves each name. }
  Routines := [@FindSysMacro, @Symb, @SortDynamicMacroses, @ProcessMacros, @LineRead, @Identifer,
    @GetStrValue, @FindMacroInStack, @DeleteSpacing, @DeleteDynamicMacros, @ApplCommand, @AddDynamicMacros,
    @TamselGetMem, @TamselFreeMem, @TamselReallocMem, @TamselMMHandedOut, @TamselMMHandedOutAll, @TamselMMBlockRoom,
    @TamselMMVouch, @TamselMMTakeVouch, @TamselMMFailRequest, @TamselMMLiveBlocks, @TamselMMRequests,
    @TamselMMSetKind, @TamselMMKindOf, @TamselMMCheckKinds,
    @TamselMMGiveBack, @TamselMMAddKeeper, @TamselMMRemoveKeeper, @TamselMMSetLimit, @TamselMMHeldBytes,
    @HexToInt,
    @tamsel_last_status, @tamsel_last_message, @tamsel_last_message_length, @tamsel_last_io_code,
    @tamsel_text_make, @tamsel_text_share, @tamsel_text_release, @tamsel_text_data,
    @tamsel_table_append, @tamsel_table_standard_system, @tamsel_table_count, @tamsel_table_entry, @tamsel_table_share, @tamsel_table_release,
    @tamsel_script_open, @tamsel_script_open_memory, @tamsel_script_at_end, @tamsel_script_lines_read,
    @tamsel_script_close,
    @tamsel_find_sys_macro, @tamsel_fill_int, @tamsel_fill_real, @tamsel_fill_text, @tamsel_fill_list, @tamsel_symb, @tamsel_sort_dynamic_macroses, @tamsel_process_macros,
    @tamsel_line_read, @tamsel_identifer, @tamsel_get_str_value, @tamsel_find_macro_in_stack,
    @tamsel_delete_spacing, @tamsel_delete_dynamic_macros, @tamsel_appl_command, @tamsel_add_dynamic_macros,
    @tamsel_walker_open, @tamsel_walker_next, @tamsel_walker_next_batch, @tamsel_walker_failure, @tamsel_walker_keep_tables, @tamsel_walker_close, @tamsel_release_held];
  for I := 0 to High(Routines) do
    if Routines[I] = nil then
      Halt(1);
end.
