object NestedForm: TNestedForm
  Matrix = (
    (
      1
      2)
    (
      (
        3))
    ())
  Mixed = (
    'text'
    Ident
    True
    nil
    [a, b]
    {
      00FF})
  Picture.Data = {
    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
    202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F
    4041424344454647}
  NoData = {}
  Columns = <
    item
      Expanded = False
      FieldName = 'NAME'
      Title.Caption = 'Name'
      Inner = <
        item [0]
          Deep = (
            1)
        end>
    end
    item
      FieldName = 'CITY'
      Title.Caption = 'City'
    end>
  Nothing = <>
  object Panel1: TPanel
    Align = alTop
    object Panel2: TPanel [0]
      inline InfoFrame: TInfoFrame [1]
        inherited Button1: TButton
          Caption = 'OK'
        end
      end
    end
  end
  object TActionList
  end
end
