com.yrtgames.zuma
