com.yrtgames.luma
