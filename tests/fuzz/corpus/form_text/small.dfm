object Form1: TForm1
  Tag = 5
  Width = 300
  Height = 70000
  HelpContext = -129
  Big = 5000000000
  Ratio = 1.5
  Caption = 'Caf'#233
  Hint = #20013
  Visible = False
  Enabled = True
  OnClick = Form1Click
  Anchors = [akLeft, akTop]
  Empty = []
  PopupMenu = nil
  Value = Null
  Data = {
    0102FF}
  Items.Strings = (
    'a'
    'b')
  Scale = 0.5s
  Price = 15000c
  When = 45000.5d
  Columns = <
    item
      Width = 1
    end
    item [3]
    end>
  inherited Panel1: TPanel [2]
    object TLabel
    end
  end
  inline Frame1: TFrame1
  end
end
