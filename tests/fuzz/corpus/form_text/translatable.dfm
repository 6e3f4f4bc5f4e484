object Form2: TForm2
  Left = 0
  Top = 0
  Caption = 'Reading Translation Info'
  QorTranslatableProps.WideStrings = (
    'Caption'
    'Button1.Caption'
    'DBGrid1.Columns[0].Title.Caption')
  QorInlineClasses.WideStrings = (
    'TInfoFrame')
  object Button1: TButton
    Left = 8
    Top = 8
    Caption = '&OK'
    Hint = 'Closes the window'
    ShortCut = 16467
    OnClick = Button1Click
  end
  object DBGrid1: TDBGrid
    Columns = <
      item
        Title.Caption = 'Name'
      end>
  end
end
